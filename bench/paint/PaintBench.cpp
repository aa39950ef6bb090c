/*
 * Benchmarks painting the wizard's first page, with and without writing its picture to a PNG file,
 * and measuring one line of text in a font. Each paint benchmark builds its own page before its
 * timed loop, so starting the wizard is never part of the measured time.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "platform/components/Application.h"
#include "platform/components/automation/TestDriver.h"
#include "platform/runtime/Cp1250.h"
#include "platform/winapi/Fonts.h"
#include "platform/winapi/WindowPictures.h"
#include "platform/winapi/Windows.h"
#include "wizard-components/PictureUnits.h"
#include "wizard/tests/WizardTestSupport.h"

namespace {

// The wizard's main form on its first page: the large picture, the welcome text and the buttons.
struct WizardPage {
  wizard_test::WizardMachine machine;
  TFMain* form = nullptr;
  std::string picture;
  // Picture units are initialised and the configuration and three sample files written before the
  // form starts, so the first page finds them; the pump lets the shown form handle its first
  // messages before any timing.
  WizardPage() {
    InitPictureUnits();
    machine.WriteConfiguration(wizard_test::SampleConfiguration());
    for (const char* name : {"kep.gif", "ikon.gif", "nyilatkozat.txt"})
      std::filesystem::copy_file(std::string(WIZARD_SAMPLE_DIR) + "/" + name, machine.Folder() + name);
    form = machine.Start<TFMain>();
    form->Show();
    TFormDriver(form).Pump();
    picture = machine.Machine().Root() + "/page.png";
  }
};

void BM_PaintWizardPageAndWritePng(benchmark::State& state) {
  WizardPage page;
  HWND window = page.form->Handle();
  for (auto _ : state) {
    // Invalidates the whole window, children and background included, and has it painted at once
    // rather than at the next message.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    if (!SaveWindowPicture(window, page.picture)) state.SkipWithError("the picture was not written");
  }
}
BENCHMARK(BM_PaintWizardPageAndWritePng)->Unit(benchmark::kMillisecond);

void BM_PaintWizardPage(benchmark::State& state) {
  WizardPage page;
  HWND window = page.form->Handle();
  for (auto _ : state)
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}
BENCHMARK(BM_PaintWizardPage)->Unit(benchmark::kMillisecond);

void BM_MeasureLine(benchmark::State& state) {
  LOGFONTA font{};
  // A negative height asks GDI for a character height of 11, not a cell height.
  font.lfHeight = -11;
  const std::string text = "Kérjük, válassza ki, hogyan kapcsolódik az internethez."_cp;
  for (auto _ : state) benchmark::DoNotOptimize(MeasureTextInFont(font, text));
  // Counts the bytes of the measured text as items, so the report gives a rate in bytes.
  state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_MeasureLine);

}  // namespace
