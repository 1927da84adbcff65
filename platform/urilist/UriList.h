// The local paths in a dropped text/uri-list (RFC 2483), as the exact bytes the file system has:
// percent-decoded by hand, since QUrl::toLocalFile turns names that are not UTF-8 into U+FFFD.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Every file: URL of the list, in order; comment lines and other schemes are left out, and
// "file://localhost/p" is the local "/p".
std::vector<std::string> LocalPathsFromUriList(std::string_view uriList);
