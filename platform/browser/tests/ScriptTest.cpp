// Pages served on loopback whose inline scripts reach objects put on their window, frames with windows
// of their own, and script errors that end one script only.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/browser/ScriptEngine.h"
#include "platform/browser/tests/BrowserTestSupport.h"
#include "platform/com/LateBinding.h"
#include "platform/runtime/Cp1250.h"
#include "platform/testing/HttpTestServer.h"
#include "platform/testing/TestMachine.h"

namespace {

using browser::TBrowser;
using browser_test::TProbe;
using browser_test::TRecordingSink;
using testing_support::HttpScriptedResponse;

// Wraps a body in a whole page whose title is always "t".
std::string Page(const std::string& body) {
  return "<html><head><title>t</title></head><body>" + body + "</body></html>";
}

// Each test gets a new browser, with a recording sink connected to it and a probe object that
// records every call made by scripts.
class Scripts : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_ = TBrowser::Create();
    sink_ = MakeComObject<TRecordingSink>();
    probe_ = MakeComObject<TProbe>();
    // As a host does: the object goes on every top page's window when it is complete.
    sink_->onEvent = [this](DISPID id, DISPPARAMS& params) {
      if (id != DISPID_NAVIGATECOMPLETE2) return;
      // Fire reverses its arguments, so the last entry of rgvarg is the first argument: the
      // browser that raised the event. Frames' NavigateComplete2 also reaches this sink, and this
      // check keeps Probe off frame windows.
      IDispatch* which = params.rgvarg[params.cArgs - 1].pdispVal;
      if (which != static_cast<IDispatch*>(static_cast<IWebBrowser2*>(browser_.Get()))) return;
      ComPtr<IDispatch> document;
      browser_->get_Document(document.Put());
      browser_test::PutOnWindow(document.Get(), "Probe", probe_.Get());
    };
    sink_->Connect(browser_.Get());
  }
  void TearDown() override {
    // The sink is disconnected first, so its handler, which reads browser_, is gone before the
    // browser closes.
    sink_->Disconnect();
    browser_->Close();
  }
  // The value of a property the page put on a window, as text.
  static std::string WindowValue(browser::TWindow* window, const std::string& name) {
    const OleVariant* value = window->Members().Find(name);
    // A name the page never set reads as "(none)".
    if (!value) return "(none)";
    OleVariant text;
    // Numbers and booleans are compared as their text.
    VariantChangeType(text.Get(), value->Get(), 0, VT_BSTR);
    return text.AsString();
  }

  testing_support::TestMachine machine_;
  testing_support::ScopedLoopbackNames names_{{}};
  testing_support::HttpTestServer server_;
  ComPtr<TBrowser> browser_;
  ComPtr<TRecordingSink> sink_;
  ComPtr<TProbe> probe_;
};

// The probe's log shows the order of calls and each returned value as the page sees it.
TEST_F(Scripts, APageCallsTheObjectOnItsWindowAndGetsTheValuesBack) {
  server_.On("/", HttpScriptedResponse::Ok(Page(R"(
<script>
  Probe.Log("start");
  var sum = Probe.Add(2, 40);
  Probe.Log("sum " + sum + " " + typeof sum);
  Probe.Log(Probe.Name);
  window.Probe.Log("through window " + (window.Probe === undefined));
  Probe.Log(String(Probe.Add("3", 4.0)));
</script>
<p>between</p>
<script type="text/javascript">Probe.Log("second script");</script>
<script type="text/vbscript">Probe.Log "never"</script>
<script src="/external.js"></script>
)")));
  browser_->NavigateTo(server_.Url("/"));
  EXPECT_EQ(browser_->ScriptErrors(), std::vector<std::string>{});
  // "sum 42 number" shows that Add returns a script number. "Add 3 4" followed by "7" shows that
  // the string "3" was converted. "never" is missing because only scripts with no type or with
  // text/javascript run.
  EXPECT_EQ(probe_->calls, (std::vector<std::string>{"start", "Add 2 40", "sum 42 number", "próba"_cp,
                                                     "through window false", "Add 3 4", "7", "second script"}));
  // The single request is for the page itself; /external.js is never asked for.
  EXPECT_EQ(server_.Requests().size(), 1u) << "external scripts are not fetched";
  // The scripts ran after NavigateComplete2 and before DocumentComplete.
  auto names = sink_->Names();
  // These two events are adjacent, because the page has no frames to load between them.
  EXPECT_EQ(names.at(2), "NavigateComplete2 " + server_.Url("/"));
  EXPECT_EQ(names.at(3), "DocumentComplete " + server_.Url("/"));
}

// An error ends only the script that raised it. Each error is recorded as the page address, the
// 1-based script number and the line.
TEST_F(Scripts, AScriptErrorIsRecordedAndTheNextScriptRuns) {
  server_.On("/", HttpScriptedResponse::Ok(Page(R"(
<script>Probe.Log("one"); missingFunction(); Probe.Log("not reached");</script>
<script>try { Probe.Fail(); } catch (e) { Probe.Log("caught " + e.message); }</script>
<script>Probe.Add("x", 1);</script>
<script>this is not javascript</script>
<script>window.after = "ran"; Probe.Log("last");</script>
)")));
  browser_->NavigateTo(server_.Url("/"));
  // Script 1 stops at the undefined call. Script 2 catches the probe's refusal itself. Scripts 3
  // and 4 log nothing, and script 5 runs fully.
  EXPECT_EQ(probe_->calls, (std::vector<std::string>{"one", "caught probe refused", "last"}));
  auto errors = browser_->ScriptErrors();
  // There are three errors, from scripts 1, 3 and 4. Script 2 records none, because its error was
  // caught.
  ASSERT_EQ(errors.size(), 3u);
  std::string url = server_.Url("/");
  EXPECT_EQ(errors[0], url + " script 1 line 1: ReferenceError: identifier 'missingFunction' undefined");
  EXPECT_EQ(errors[1], url + " script 3 line 1: Error: Type mismatch.");
  EXPECT_NE(errors[2].find(url + " script 4 line 1: SyntaxError"), std::string::npos) << errors[2];
  // The last script still ran after the syntax error in script 4.
  EXPECT_EQ(WindowValue(browser_->Window(), "after"), "ran") << "a put on window is the window's property";
}

// A relative frame source is resolved against the page's address. A frame that fails still becomes
// a frame.
TEST_F(Scripts, AFrameRunsInItsOwnWindow) {
  server_.On("/", HttpScriptedResponse::Ok(Page(R"(
<script>window.marker = "top " + (typeof Probe);</script>
<iframe src="inner.html" name="inner"></iframe>
<iframe src="/missing" name="broken"></iframe>
)")));
  server_.On("/inner.html", HttpScriptedResponse::Ok(Page(R"(
<script>window.marker = "frame " + name + " " + (typeof Probe) + " " + document.URL;</script>
)")));
  browser_->NavigateTo(server_.Url("/"));
  // The frame that got a 404 is still kept, in source order after the frame that loaded.
  ASSERT_EQ(browser_->Frames().size(), 2u);
  TBrowser* inner = browser_->Frames()[0].Get();
  TBrowser* broken = browser_->Frames()[1].Get();
  EXPECT_EQ(inner->FrameName(), "inner");
  EXPECT_EQ(inner->Location(), server_.Url("/inner.html")) << "resolved against the page";
  // Only the top window gets Probe, so typeof gives "object" there and "undefined" in the frame.
  EXPECT_EQ(WindowValue(browser_->Window(), "marker"), "top object");
  EXPECT_EQ(WindowValue(inner->Window(), "marker"), "frame inner undefined " + server_.Url("/inner.html"));
  EXPECT_NE(inner->Window(), browser_->Window());
  // The frames' events reach the top browser's sink, each with its own browser, before the page completes.
  IDispatch* innerDisp = static_cast<IWebBrowser2*>(inner);
  std::string innerUrl = server_.Url("/inner.html"), missing = server_.Url("/missing");
  EXPECT_EQ(sink_->Names(innerDisp),
            (std::vector<std::string>{"BeforeNavigate2 " + innerUrl, "NavigateComplete2 " + innerUrl,
                                      "DocumentComplete " + innerUrl}));
  // The NavigateError was not cancelled, so the broken frame still shows a page and completes like
  // any other.
  EXPECT_EQ(sink_->Names(static_cast<IWebBrowser2*>(broken)),
            (std::vector<std::string>{"BeforeNavigate2 " + missing, "NavigateError " + missing + " 404",
                                      "NavigateComplete2 " + missing, "DocumentComplete " + missing}));
  // The top page's DocumentComplete comes last, because its frames load completely before it
  // fires.
  EXPECT_EQ(sink_->Names(static_cast<IWebBrowser2*>(browser_.Get())).back(), "DocumentComplete " + server_.Url("/"));

  // A frame's own sink hears only its own events.
  auto frameSink = MakeComObject<TRecordingSink>();
  frameSink->Connect(inner);
  // The frame navigates on its own, and the top page keeps the same frame object.
  inner->NavigateTo("about:blank");
  EXPECT_EQ(frameSink->Names().front(), "BeforeNavigate2 about:blank");
  EXPECT_EQ(browser_->Frames()[0].Get(), inner) << "the frame navigated, the page stayed";
  frameSink->Disconnect();
}

// The page is redirected from /asked to /landed/page.html. Its frame "inner" therefore resolves to
// /landed/inner, not /inner, which is then redirected to /framed.html.
TEST_F(Scripts, ARedirectedPageAndFrameAreNamedByWhereTheyCameFrom) {
  server_.On("/asked", HttpScriptedResponse::Redirect(302, "/landed/page.html"));
  server_.On("/landed/page.html", HttpScriptedResponse::Ok(Page(R"(
<script>window.marker = document.URL;</script>
<iframe src="inner" name="f"></iframe>
)")));
  server_.On("/landed/inner", HttpScriptedResponse::Redirect(301, "/framed.html"));
  server_.On("/framed.html", HttpScriptedResponse::Ok(Page("<script>window.marker = document.URL;</script>")));
  const std::string asked = server_.Url("/asked"), landed = server_.Url("/landed/page.html"),
                    inner = server_.Url("/landed/inner"), framed = server_.Url("/framed.html");
  browser_->NavigateTo(asked);
  EXPECT_EQ(browser_->Location(), landed);
  EXPECT_EQ(browser_->Navigations().back(), landed);
  EXPECT_EQ(browser_->Document()->Url(), landed);
  EXPECT_EQ(WindowValue(browser_->Window(), "marker"), landed);
  OleVariant location;
  BSTR raw = nullptr;
  ASSERT_EQ(browser_->get_LocationURL(&raw), S_OK);
  // The BSTR from get_LocationURL is placed into the variant so it can be read as text.
  location.Get()->vt = VT_BSTR;
  location.Get()->bstrVal = raw;
  EXPECT_EQ(location.AsString(), landed);

  ASSERT_EQ(browser_->Frames().size(), 1u);
  TBrowser* frame = browser_->Frames()[0].Get();
  EXPECT_EQ(frame->Location(), framed) << "resolved against the page's own address";
  EXPECT_EQ(frame->Document()->Url(), framed);
  EXPECT_EQ(WindowValue(frame->Window(), "marker"), framed);
  // BeforeNavigate2 carries the address the frame asked for. Later events carry the address it
  // landed at.
  EXPECT_EQ(sink_->Names(static_cast<IWebBrowser2*>(frame)),
            (std::vector<std::string>{"BeforeNavigate2 " + inner, "NavigateComplete2 " + framed,
                                      "DocumentComplete " + framed}));
  std::vector<std::string> top = sink_->Names(static_cast<IWebBrowser2*>(browser_.Get()));
  EXPECT_EQ(top.front(), "BeforeNavigate2 " + asked) << "asked for the address it was given";
  EXPECT_NE(std::find(top.begin(), top.end(), "NavigateComplete2 " + landed), top.end());
  // No event ever names the address that was redirected away from.
  EXPECT_EQ(std::find(top.begin(), top.end(), "NavigateComplete2 " + asked), top.end());
  EXPECT_EQ(top.back(), "DocumentComplete " + landed);
}

TEST_F(Scripts, APageTreeHoldsALimitedNumberOfFrames) {
  // Three frames of itself on every page: without a bound on the whole tree, six levels make 1,092 frames.
  server_.On("/", [](const testing_support::HttpRecordedRequest&) {
    return HttpScriptedResponse::Ok(
        Page(R"(<iframe src="/"></iframe><iframe src="/"></iframe><iframe src="/"></iframe>)"));
  });
  std::function<size_t(TBrowser*)> count = [&](TBrowser* b) {
    size_t n = b->Frames().size();
    for (const auto& f : b->Frames()) n += count(f.Get());
    return n;
  };
  browser_->NavigateTo(server_.Url("/"));
  // Before each frame is created, the whole tree is checked against kMaxFrames, so the count stops
  // at exactly 64.
  EXPECT_EQ(count(browser_.Get()), 64u);
  // One request is for the top page and one for each of the 64 frames. Frames past the bound are
  // never created, so they are never fetched.
  EXPECT_EQ(server_.Requests().size(), 65u);
  // A frame that navigates again stays within the bound of its page tree.
  browser_->Frames()[0]->NavigateTo(server_.Url("/"));
  EXPECT_LE(count(browser_.Get()), 64u);
  browser_->NavigateTo(server_.Url("/"));
  // The top page's navigation closes every frame before its new page loads, so the tree fills up
  // to 64 again.
  EXPECT_EQ(count(browser_.Get()), 64u) << "a new page starts a new tree";
}

TEST_F(Scripts, PagesWithoutScriptsStartNoEngine) {
  // The only script here is external, so there is no inline script and no engine starts.
  server_.On("/plain", HttpScriptedResponse::Ok(Page("<p>no scripts</p><script src='x.js'></script>")));
  long before = browser::TScriptEngine::Starts();
  browser_->NavigateTo(server_.Url("/plain"));
  browser_->NavigateTo("about:blank");
  EXPECT_EQ(browser::TScriptEngine::Starts(), before);
  EXPECT_FALSE(browser_->Window()->HasScriptEngine());
  server_.On("/one", HttpScriptedResponse::Ok(Page("<script>1</script><script>2</script>")));
  browser_->NavigateTo(server_.Url("/one"));
  // Both scripts on /one share the window's single engine.
  EXPECT_EQ(browser::TScriptEngine::Starts(), before + 1) << "one engine per window, however many scripts";
}

TEST_F(Scripts, ScriptsReachNothingOfTheHost) {
  server_.On("/", HttpScriptedResponse::Ok(Page(R"(
<script>
  var kinds = [typeof require, typeof print, typeof setTimeout, typeof XMLHttpRequest, typeof Duktape.modSearch];
  Probe.Log(kinds.join(" "));
</script>
)")));
  browser_->NavigateTo(server_.Url("/"));
  // If the check fails, the first script error is printed with it.
  EXPECT_EQ(probe_->calls, (std::vector<std::string>{"undefined undefined undefined undefined undefined"}))
      << (browser_->ScriptErrors().empty() ? "" : browser_->ScriptErrors()[0]);
}

}  // namespace
