// The URL that an update client requests for a URL text of a manifest.
#pragma once

#include <string>
#include <string_view>

// `text` with every byte that a URL cannot hold percent-encoded ("%20" for a space, "%E4"
// for a byte above ASCII): controls, space, DEL, bytes above 0x7F and " < > \ ^ ` { | }.
// The characters that have a meaning in a URL, "%", "#" and "?" among them, stay as they
// are, so the result is what a client sends for `text`.
std::string EncodeClientUrl(std::string_view text);

// Whether `name`, a part of a URL that names a file or folder, holds a character that a
// client does not send as a name: "#" begins a fragment, "?" a query, "%" an escape.
bool HasCharacterThatUrlsReadOtherwise(std::string_view name);

// Whether `url` begins with "http://" or "https://", letters in any case.
bool IsHttpUrl(std::string_view url);

// `text` with the password of every URL in it hidden, for messages: "user:pass@" in a URL's
// authority (what follows "://" up to the first "/", "?", "#" or blank) becomes
// "user:***@", and user information without a password, which may be a token, "***@".
std::string HideUrlCredentials(std::string_view text);
