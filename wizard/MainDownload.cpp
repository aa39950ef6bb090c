// TFMain: the download of page 6 over a temporary dial-up connection, the version hand-shake with the
// program's copies, and the relaunch of the newest copy from the temporary folder.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "platform/components/Application.h"
#include "platform/components/FileUtils.h"
#include "platform/runtime/Collation.h"
#include "platform/runtime/Cp1250.h"
#include "platform/runtime/Strings.h"
#include "platform/runtime/SysUtils.h"
#include "platform/winapi/Files.h"
#include "platform/winapi/ShellExecute.h"
#include "platform/winapi/Windows.h"
#include "wizard-components/CkLines.h"
#include "wizard/ConfigKey.h"
#include "wizard/Main.h"

namespace {

// A copy started with the VERSION parameter writes this file into its own folder, and
// GetExeVersion reads its EXEVersion line.
constexpr const char* kVersionFile = "Selvaring.ini";
// The bar climbs to this position while dialling, and the download adds its percentage on top.
// Half the bytes received shows 110, capped at the bar's Max.
constexpr int kDialedPosition = 60;
constexpr int64_t kKilobyte = 1024;
// The most bytes one file of the download may have.
constexpr int64_t kMaxFileBytes = 64 * 1024 * 1024;

// received × 100 / total, rounded to the nearest integer, halves to even.
int64_t PercentHalfEven(int64_t received, int64_t total) {
  // Both halves of a tie are traced here. With received 1 and total 8: scaled is 100, quotient 12,
  // remainder 4, twice 8, which equals total, and 12 is even, so the result is 12. With received 3
  // and total 8: quotient 37, twice 8 again, and 37 is odd, so the result is 38. The total must be
  // above 0, which the caller checks.
  const int64_t scaled = received * 100, quotient = scaled / total, twice = (scaled % total) * 2;
  if (twice > total || (twice == total && quotient % 2 != 0)) return quotient + 1;
  return quotient;
}

// Only 2xx counts as success, so a 3xx redirect fails the transfer.
bool IsSuccess(int status) { return status >= 200 && status <= 299; }

// A name from the configuration names a file of the folder it goes to, never one elsewhere.
bool IsPlainFileName(const std::string& name) {
  // "a.zip" passes. "sub/a.zip", "C:a.zip" and "a..zip" fail, because any slash, backslash or
  // colon and any ".." are refused. The empty name fails too.
  return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name.find("..") == std::string::npos;
}

std::vector<std::string> SplitFileList(const std::string& list) {
  std::vector<std::string> files;
  size_t start = 0;
  // The `<=` lets the item after the last bar be taken. "a.zip||b.ini|" gives a.zip and b.ini, and
  // an empty list gives no files.
  while (start <= list.size()) {
    size_t bar = list.find('|', start);
    if (bar == std::string::npos) bar = list.size();
    // An empty item names no file.
    if (bar > start) files.push_back(list.substr(start, bar - start));
    start = bar + 1;
  }
  return files;
}

}  // namespace

// Only a line that starts with exactly "Content-Length: " is taken, with its case and single space
// as written. The first such line wins, and its trimmed rest, at most 255 characters, is parsed,
// so "Content-Length:  2048" gives 2048. A header without such a line gives 0.
int64_t ParseContentLength(const std::string& header) {
  static const std::string kName = "Content-Length: ";
  for (std::string_view line : SplitTextLines(header)) {
    if (line.compare(0, kName.size(), kName) != 0) continue;
    return StrToInt64(Trim(line.substr(kName.size(), 255)));
  }
  return 0;
}

std::string TFMain::GetTempDir() {
  char buffer[1025] = "";
  // GetTempPathA returns 0 on failure, or the size it needs when the buffer is too small. In both
  // cases the folder is left empty rather than cut.
  const DWORD length = GetTempPathA(sizeof buffer - 1, buffer);
  std::string folder(buffer, length < sizeof buffer ? length : 0);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

// ---- the version hand-shake

std::string TFMain::GetExeVersion(const std::string& path) {
  // A missing path gives an empty version. Otherwise the copy runs hidden with VERSION and has one
  // second to write the hand-shake file. An old hand-shake file is deleted first so that it cannot
  // be read as the answer. The name EXEVersion is matched without regard to case, and the first
  // match wins.
  try {
    if (path.empty() || !FileExists(path)) return {};
    const std::string handshake = ExtractFilePath(path) + kVersionFile;
    DeleteFile(handshake);
    ShellExecuteA(Handle(), "open", ("\"" + path + "\"").c_str(), "VERSION", nullptr, SW_HIDE);
    Wait(1000);
    if (!FileExists(handshake)) return {};
    TObjectPtr<TStringList> lines(TStringList::Create());
    lines->LoadFromFile(handshake);
    std::string version;
    for (int i = 0; i < lines->Count(); ++i)
      if (SameText(lines->Names(i), "EXEVersion")) {
        version = lines->ValueFromIndex(i);
        break;
      }
    DeleteFile(handshake);
    return version;
  } catch (...) {
    return {};
  }
}

// The file must decipher, parse without error and have at least three top-level sections.
// LoadTables and GetConfigFileVersion read the sections by position up to Child(2).
bool TFMain::IsConfigFile(const std::string& path) {
  try {
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    std::string enciphered(size_t(file.Size()), '\0');
    file.ReadBuffer(enciphered.data(), int64_t(enciphered.size()));
    std::string text;
    if (!CryptLines(enciphered, ConfigKey(), false, text)) return false;
    TObjectPtr<TmoxXMLParser2> document(TmoxXMLParser2::Create());
    document->SetXml(text);
    // The settings are the third section.
    return document->LastError.empty() && document->Children->Count() >= 3;
  } catch (...) {
    return false;
  }
}

std::string TFMain::GetConfigFileVersion(const std::string& path) {
  try {
    TObjectPtr<TmoxXMLParser2> document(TmoxXMLParser2::Create());
    document->SetXml(ReadConfigText(path));
    TmoxXMLNode2* settings = document->Child(2);
    for (int i = 0; i < settings->Children->Count(); ++i)
      if (settings->Child(i)->Name == "exeverzio") return settings->Child(i)->Text;
  } catch (...) {
    // A file that is missing or no configuration has no version: the caller compares an empty one.
  }
  return {};
}

// ---- progress

void TFMain::hcModemPacketRecvd(TObject*, int64_t received) {
  // A file beyond the bound fails its transfer, as a broken one does.
  if (received > kMaxFileBytes) AbortTransfer();
  // BytesDone counts the finished files and received counts the current one. With BytesDone 2048,
  // received 1024 and total 4096, the result is done 3072, 75 percent, position 135, and the label
  // "3 K / 4 K". While BytesTotal is -1 only messages are pumped.
  if (BytesTotal() > 0) {
    const int64_t total = BytesTotal(), done = received + BytesDone();
    const int64_t position = kDialedPosition + PercentHalfEven(done, total);
    pbModemLetoltes->SetPosition(int(std::min<int64_t>(position, pbModemLetoltes->Max())));
    Application->ProcessPendingMessages();
    lbModemLetoltesAllapot->SetCaption(IntToStr(std::min(total, done) / kKilobyte) + " K / " +
                                       IntToStr(total / kKilobyte) + " K");
  }
  Application->ProcessPendingMessages();
}

void TFMain::trModemDialEntryTimer(TObject*) {
  // Each tick moves the bar one step toward the dialled position. The timer turns itself off once
  // the bar is there, and DialEntry turns it on.
  if (pbModemLetoltes->Position() < kDialedPosition) pbModemLetoltes->SetPosition(pbModemLetoltes->Position() + 1);
  if (pbModemLetoltes->Position() >= kDialedPosition) trModemDialEntry->SetEnabled(false);
}

// ---- the operation

void TFMain::AbortTransfer() { hcModem->Abort(); }

void TFMain::DownloadConfiguration() {
  Screen->SetCursor(crHourGlass);
  // FetchFile and FetchUpdateFiles read the Downloading flag. The progress widgets, the flag and
  // the cursor are reset below, however the operation ends.
  SetDownloading(true);
  EnableDisableButtons(this);
  pbModemLetoltes->SetPosition(0);
  lbModemLetoltes->SetCaption(GetText(98));
  lbModemLetoltesVaras->Show();
  Application->ProcessPendingMessages();
  try {
    if (ConnectForDownload())
      FetchAndRelaunch();
    else
      NoDownloadConnection();
  } catch (...) {
    // Any failure ends the operation without relaunch; the flow goes on with the local configuration.
  }
  lbModemLetoltes->SetCaption(GetText(62));
  lbModemLetoltesVaras->Hide();
  lbModemLetoltesAllapot->Hide();
  pbModemLetoltes->SetPosition(0);
  SetDownloading(false);
  Screen->SetCursor(crArrow);
}

bool TFMain::ConnectForDownload() {
  std::string phone = GetSetting("letoltesbehivoszam");
  // With prefix "9" and number "1234" the dialled number is "9W1234". The entry name is the same
  // setting that the online operations use, so one temporary entry serves all of them.
  if (PrefixNeeded()) phone = edModemElohivoszam->Text() + "W" + phone;
  if (!CreateDialEntry(GetSetting("modemideigleneskapcsolatneve"), false, cbModem->Text(), phone,
                       GetSetting("letoltesfelhasznalo"), GetSetting("letoltesjelszo"))
           .empty())
    return false;
  std::string detail;
  return DialEntry(detail).empty();
}

void TFMain::NoDownloadConnection() {
  // The bar jumps to full and stays there for a second before the reset in DownloadConfiguration.
  pbModemLetoltes->SetPosition(pbModemLetoltes->Max());
  Wait(1000);
}

void TFMain::FetchAndRelaunch() {
  pbModemLetoltes->SetPosition(kDialedPosition);
  lbModemLetoltes->SetCaption(GetText(99));
  lbModemLetoltesVaras->Show();
  // A total of -1 keeps hcModemPacketRecvd from computing percentages during the image, icon and
  // configuration fetches.
  SetBytesTotal(-1);
  Application->ProcessPendingMessages();
  // The folder the program runs from may be read-only.
  hcModem->SetHeaderFile(GetTempDir() + "Head.txt");

  lbModemLetoltesAllapot->SetCaption("képek"_cp);
  lbModemLetoltesAllapot->Show();
  int64_t length = 0;
  // The image comes first, then the icon. Either one failing ends the operation before the
  // configuration and without relaunch.
  if (!FetchFile(GetSetting("kepfajlneve"), false, length) || !FetchFile(GetSetting("ikonfajlneve"), false, length))
    return;
  lbModemLetoltesAllapot->SetCaption("konfigurációs állományok"_cp);
  const std::string configuration = ChangeFileExt(ExtractFileName(Application->ExeName()), ".kzf");
  // A configuration that does not decipher and parse whole is not kept: the flow goes on with the local one.
  if (!FetchFile(configuration, false, length, [this](const std::string& part) { return IsConfigFile(part); })) return;
  lbModemLetoltesAllapot->Hide();
  lbModemLetoltesAllapot->SetCaption("0 K / 0 K");
  EnableDisableButtons(this);

  const std::string temp = GetTempDir();
  const std::string inTemp = GetExeVersion(temp + ExtractFileName(Application->ExeName()));
  const std::string own = kProgramVersion;
  const std::string announced = GetConfigFileVersion(temp + configuration);
  // Ordinal comparison; a tie keeps the earlier copy.
  const std::string* newest = &inTemp;
  if (own > *newest) newest = &own;
  if (announced > *newest) newest = &announced;
  // When the announced version is newest, the listed files are downloaded. If they fail, nothing
  // is relaunched.
  if (newest == &announced && !FetchUpdateFiles()) return;
  if (newest == &own) CopyUpdateFiles();
  Relaunch();
}

// There are two passes. The first sends a HEAD request for every file to add up the sizes, so the
// bar covers the whole set. A bad status, a missing or oversized length, or a cleared Downloading
// flag stops it before any file is fetched. The second pass fetches each file in turn. The line is
// hung up only after all of them have arrived.
bool TFMain::FetchUpdateFiles() {
  const std::vector<std::string> files = SplitFileList(GetSetting("letoltendofajlok"));
  if (!std::all_of(files.begin(), files.end(), IsPlainFileName)) return false;
  SetBytesTotal(0);
  for (const std::string& file : files) {
    hcModem->SetBodyFile(GetTempDir() + "Default.htm");
    hcModem->SetURL(GetSetting("letoltesurl") + "/" + file);
    hcModem->Head();
    if (!Downloading() || !IsSuccess(hcModem->StatusCode())) return false;
    const int64_t length = ParseContentLength(hcModem->Header());
    if (length <= 0 || length > kMaxFileBytes) return false;
    SetBytesTotal(BytesTotal() + length);
  }
  lbModemLetoltesAllapot->Show();
  SetBytesDone(0);
  for (const std::string& file : files) {
    int64_t length = 0;
    if (!FetchFile(file, true, length)) return false;
    SetBytesDone(BytesDone() + length);
  }
  HangUp();
  return true;
}

bool TFMain::FetchFile(const std::string& name, bool sized, int64_t& length,
                       const std::function<bool(const std::string& part)>& accept) {
  // "a.zip" is written to the temp folder as a.zip.part and renamed to a.zip only when every
  // condition holds. Those conditions are: still downloading, a 2xx status, a positive length when
  // sized, accept agreeing, and the move succeeding. An exception removes the part file and is
  // passed on to DownloadConfiguration.
  if (!IsPlainFileName(name)) return false;
  // Written under a temporary name, so that a failed transfer leaves the file that was there.
  const std::string target = GetTempDir() + name, part = target + ".part";
  hcModem->SetURL(GetSetting("letoltesurl") + "/" + name);
  hcModem->SetBodyFile(part);
  bool complete = false;
  try {
    hcModem->Get();
    length = ParseContentLength(hcModem->Header());
    complete = Downloading() && IsSuccess(hcModem->StatusCode()) && (!sized || length > 0) &&
               (!accept || accept(part)) && MoveFileExA(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
  } catch (...) {
    DeleteFile(part);
    throw;
  }
  if (!complete) DeleteFile(part);
  return complete;
}

void TFMain::CopyUpdateFiles() {
  // The names are relative, so each file is taken from the current directory and copied into the
  // temp folder. FALSE lets the copy overwrite an existing file, and a failed copy is ignored.
  for (const std::string& file : SplitFileList(GetSetting("letoltendofajlok")))
    if (IsPlainFileName(file)) CopyFileA(file.c_str(), (GetTempDir() + file).c_str(), FALSE);
}

void TFMain::Relaunch() {
  // Index 1 of cbModemElohivoKell sends "-" in place of the prefix. With Left 100, Top 50, prefix
  // "9" and modem USB, the parameters are CONTINUE 100 50 9 "USB".
  const std::string prefix = cbModemElohivoKell->ItemIndex() == 1 ? std::string("-") : edModemElohivoszam->Text();
  const std::string file = "\"" + GetTempDir() + ExtractFileName(Application->ExeName()) + "\"";
  const std::string parameters =
      "CONTINUE " + IntToStr(Left()) + " " + IntToStr(Top()) + " " + prefix + " \"" + cbModem->Text() + "\"";
  const auto started = reinterpret_cast<intptr_t>(
      ShellExecuteA(Handle(), "open", file.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL));
  // A copy that did not start leaves the flow to go on here.
  if (started <= 32) return;
  Hide();
  Close();
}
