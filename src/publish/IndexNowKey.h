#pragma once
// The IndexNow key: its form, where its key file is by default, and keeping it out of the
// texts a person reads. The key goes to the endpoint and to the site, nowhere else.

#include <string>
#include <string_view>

constexpr const char* IndexNowKeyVariable = "VARNHOLT_INDEXNOW_KEY";
constexpr const char* DefaultIndexNowEndpoint = "https://api.indexnow.org/indexnow";
constexpr std::size_t IndexNowKeyMinLength = 8;
constexpr std::size_t IndexNowKeyMaxLength = 128;

// Empty when key is 8 to 128 characters of a-z, A-Z, 0-9 and "-"; else why not, without
// the key itself.
std::string IndexNowKeyProblem(std::string_view key);
// origin is "scheme://host[:port]/": the key file at its root, named after the key.
std::string DefaultKeyLocation(std::string_view origin, std::string_view key);
// text with every occurrence of key replaced by "<KEY>", for messages that name a location.
std::string WithoutKey(std::string text, std::string_view key);
// Empty when the endpoint may be given the key: an https URL, or an http URL of this
// machine (127.0.0.0/8, ::1, localhost), which never leaves it; else why not.
std::string IndexNowEndpointProblem(std::string_view endpoint);
