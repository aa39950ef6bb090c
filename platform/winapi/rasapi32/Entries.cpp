// Entries of the default phone book and their dial parameters.
#include <cstring>

#include "platform/runtime/Collation.h"
#include "platform/winapi/LastError.h"
#include "platform/winapi/Ras.h"
#include "platform/winapi/rasapi32/CallHook.h"
#include "platform/winapi/rasapi32/Phonebook.h"

using ras::CopyField;
using ras::FieldText;
using ras::StoredEntry;

namespace {

// The checks that every call makes first: the default phone book, a name that can name an entry.
DWORD CheckBookAndName(LPCSTR phonebook, LPCSTR name) {
  // Every non-null phone book path is refused, so only the default book (null) is served. The
  // tests expect empty names, names starting with a dot, names with CR/LF and names over 256
  // characters to fail here.
  if (phonebook) return ERROR_CANNOT_OPEN_PHONEBOOK;
  if (!name || !ras::ValidEntryName(name)) return ERROR_INVALID_NAME;
  return ERROR_SUCCESS;
}

// The device type and the entry type must agree: a "PPPoE" device goes with RASET_Broadband and no
// other type. Any type above RASET_Broadband is refused. For example, a "modem" device with type
// RASET_Broadband, or "PPPoE" with type 0, gives ERROR_INVALID_PARAMETER.
DWORD CheckEntry(const RASENTRYA& entry) {
  const std::string device = FieldText(entry.szDeviceType);
  const bool pppoe = SameText(device, RASDT_PPPoE);
  if (entry.dwType > RASET_Broadband || pppoe != (entry.dwType == RASET_Broadband)) return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

}  // namespace

// Every check runs before the phone book is opened, so a refused call stores nothing. A name that
// FindEntry matches updates that entry in place. The tests show the match ignores case. Fields not
// set here, such as the dial parameters, keep their values. The trailing device-info arguments are
// ignored.
DWORD RasSetEntryPropertiesA(LPCSTR phonebook, LPCSTR entryName, const RASENTRYA* entry, DWORD entrySize, const BYTE*,
                             DWORD) {
  if (DWORD hooked = ras::HookedResult("RasSetEntryPropertiesA")) return hooked;
  if (DWORD error = CheckBookAndName(phonebook, entryName)) return error;
  if (!entry) return ERROR_BUFFER_INVALID;
  if (entry->dwSize != sizeof(RASENTRYA)) return ERROR_INVALID_SIZE;
  if (entrySize < sizeof(RASENTRYA)) return ERROR_BUFFER_INVALID;
  if (DWORD error = CheckEntry(*entry)) return error;
  // The lambda's DWORD becomes the call's result. The tests show that a corrupt book makes this
  // return ERROR_CORRUPT_PHONEBOOK and leaves the file unchanged.
  return ras::WithPhonebook(true, [&](ras::Entries& entries) {
    StoredEntry* stored = ras::FindEntry(entries, entryName);
    if (!stored) {
      // A new entry goes at the end. stored points into the vector, so it must not outlive a later
      // push_back.
      entries.push_back(StoredEntry{});
      stored = &entries.back();
      stored->name = entryName;
    }
    // Only these fields are kept. Every other RASENTRYA field reads back as zero from
    // RasGetEntryPropertiesA.
    stored->options = entry->dwfOptions;
    stored->countryId = entry->dwCountryID;
    stored->countryCode = entry->dwCountryCode;
    stored->areaCode = FieldText(entry->szAreaCode);
    stored->phone = FieldText(entry->szLocalPhoneNumber);
    stored->netProtocols = entry->dwfNetProtocols;
    stored->framing = entry->dwFramingProtocol;
    stored->deviceType = FieldText(entry->szDeviceType);
    stored->deviceName = FieldText(entry->szDeviceName);
    stored->type = entry->dwType;
    return DWORD(ERROR_SUCCESS);
  });
}

// The buffer size is checked before the entry is looked up. So a null buffer, or one smaller than
// RASENTRYA, gets the needed size and ERROR_BUFFER_TOO_SMALL even when the name does not exist.
// dwSize is checked only once the buffer is big enough.
DWORD RasGetEntryPropertiesA(LPCSTR phonebook, LPCSTR entryName, RASENTRYA* entry, LPDWORD entrySize, LPBYTE,
                             LPDWORD deviceInfoSize) {
  if (DWORD hooked = ras::HookedResult("RasGetEntryPropertiesA")) return hooked;
  if (DWORD error = CheckBookAndName(phonebook, entryName)) return error;
  if (!entrySize) return ERROR_INVALID_PARAMETER;
  if (!entry || *entrySize < sizeof(RASENTRYA)) {
    *entrySize = sizeof(RASENTRYA);
    return ERROR_BUFFER_TOO_SMALL;
  }
  if (entry->dwSize != sizeof(RASENTRYA)) return ERROR_INVALID_SIZE;
  return ras::WithPhonebook(false, [&](ras::Entries& entries) {
    const StoredEntry* stored = ras::FindEntry(entries, entryName);
    if (!stored) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    // Zeroing first means fields that are not stored cannot leak the caller's old bytes, such as
    // the tests' 0x5A fill.
    std::memset(entry, 0, sizeof(RASENTRYA));
    entry->dwSize = sizeof(RASENTRYA);
    entry->dwfOptions = stored->options;
    entry->dwCountryID = stored->countryId;
    entry->dwCountryCode = stored->countryCode;
    CopyField(entry->szAreaCode, stored->areaCode);
    CopyField(entry->szLocalPhoneNumber, stored->phone);
    entry->dwfNetProtocols = stored->netProtocols;
    entry->dwFramingProtocol = stored->framing;
    CopyField(entry->szDeviceType, stored->deviceType);
    CopyField(entry->szDeviceName, stored->deviceName);
    entry->dwType = stored->type;
    *entrySize = sizeof(RASENTRYA);
    // No device info is kept, so the size reported for it is always zero.
    if (deviceInfoSize) *deviceInfoSize = 0;
    return ERROR_SUCCESS;
  });
}

// Matching ignores case, as it does for the other calls, so deleting "EGY" removes "Egy".
DWORD RasDeleteEntryA(LPCSTR phonebook, LPCSTR entryName) {
  if (DWORD hooked = ras::HookedResult("RasDeleteEntryA")) return hooked;
  if (DWORD error = CheckBookAndName(phonebook, entryName)) return error;
  return ras::WithPhonebook(true, [&](ras::Entries& entries) {
    const StoredEntry* stored = ras::FindEntry(entries, entryName);
    if (!stored) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    // Subtracting data() from the found pointer gives its index for erase. The pointer is not used
    // after the erase.
    entries.erase(entries.begin() + (stored - entries.data()));
    return ERROR_SUCCESS;
  });
}

// The entry name comes from params->szEntryName, not from a separate argument. This call only
// updates an existing entry and never creates one.
DWORD RasSetEntryDialParamsA(LPCSTR phonebook, const RASDIALPARAMSA* params, BOOL removePassword) {
  if (DWORD hooked = ras::HookedResult("RasSetEntryDialParamsA")) return hooked;
  if (!params) return ERROR_BUFFER_INVALID;
  if (params->dwSize != sizeof(RASDIALPARAMSA)) return ERROR_INVALID_SIZE;
  const std::string name = FieldText(params->szEntryName);
  if (DWORD error = CheckBookAndName(phonebook, name.c_str())) return error;
  return ras::WithPhonebook(true, [&](ras::Entries& entries) {
    StoredEntry* stored = ras::FindEntry(entries, name);
    if (!stored) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    stored->dialPhone = FieldText(params->szPhoneNumber);
    stored->callback = FieldText(params->szCallbackNumber);
    stored->user = FieldText(params->szUserName);
    // With removePassword, any password passed in is dropped and an empty one is stored, so a
    // later read reports no password.
    stored->password = removePassword ? std::string() : FieldText(params->szPassword);
    stored->domain = FieldText(params->szDomain);
    return ERROR_SUCCESS;
  });
}

// passwordRead must be non-null. It is checked before the name, so the tests get
// ERROR_INVALID_PARAMETER even for a missing entry.
DWORD RasGetEntryDialParamsA(LPCSTR phonebook, RASDIALPARAMSA* params, BOOL* passwordRead) {
  if (DWORD hooked = ras::HookedResult("RasGetEntryDialParamsA")) return hooked;
  if (!params) return ERROR_BUFFER_INVALID;
  if (params->dwSize != sizeof(RASDIALPARAMSA)) return ERROR_INVALID_SIZE;
  if (!passwordRead) return ERROR_INVALID_PARAMETER;
  const std::string name = FieldText(params->szEntryName);
  if (DWORD error = CheckBookAndName(phonebook, name.c_str())) return error;
  return ras::WithPhonebook(false, [&](ras::Entries& entries) {
    const StoredEntry* stored = ras::FindEntry(entries, name);
    if (!stored) return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    CopyField(params->szPhoneNumber, stored->dialPhone);
    CopyField(params->szCallbackNumber, stored->callback);
    CopyField(params->szUserName, stored->user);
    CopyField(params->szPassword, stored->password);
    CopyField(params->szDomain, stored->domain);
    *passwordRead = !stored->password.empty();
    return ERROR_SUCCESS;
  });
}
