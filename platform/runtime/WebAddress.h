// The rule that decides which addresses from data (feeds, pages, configuration) may be opened.
#pragma once
#include <string_view>

// Whether the text is a web address: "http://" or "https://" (the scheme in any letter case) followed by a
// host, which is neither empty nor holds a blank or a control character (a user name before "@" and a port
// after ":" may go with it). Nothing else, no other scheme and no path of a file, counts.
bool IsWebAddress(std::string_view address);
