// The local paths in a dropped text/uri-list (RFC 2483), as the exact bytes the file system has:
// percent-decoded by hand, since QUrl::toLocalFile turns names that are not UTF-8 into U+FFFD.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every file: URL of the list, in order; comment lines and other schemes are left out, and
// "file://localhost/p" is the local "/p".
std::vector<std::string> LocalPathsFromUriList(std::string_view uriList);

// Whether `text` names the file: scheme (in any letter case), and so is read as a URL.
bool IsFileUrl(std::string_view text);

// The local path of one file: URL, decoded as in a list; none for another scheme, another
// host, a path that is not absolute or a name holding a NUL.
std::optional<std::string> LocalPathFromFileUrl(std::string_view url);
