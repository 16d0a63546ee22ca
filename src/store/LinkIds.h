#pragma once
// A page's links as the store keeps them: the ids of their URLs in page order, packed into
// one value (each id as an unsigned LEB128 number: 1 to 3 bytes for the ids of most sites),
// so a page's links are one row, not one row a link.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::string PackLinkIds(const std::vector<std::int64_t>& ids);
// The ids of a packed value; a cut-off last number is left out.
std::vector<std::int64_t> UnpackLinkIds(std::string_view packed);

// The texts of a page's links, one a link of to_ids: each its length as an unsigned LEB128
// number, then its bytes.
std::string PackLinkTexts(const std::vector<std::string>& texts);
// The texts of a packed value; a cut-off last text is left out.
std::vector<std::string_view> UnpackLinkTexts(std::string_view packed);
