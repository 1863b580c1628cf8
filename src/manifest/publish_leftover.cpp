/*
 * Tells from a name alone whether a folder item is the journal, a staged file or a backup, and
 * cuts the target's name out of the last two. ClassifyPublishLeftover compares with the journal's
 * name first, then has TargetOf try the ending "new" and after it "old". An empty view from
 * TargetOf means no match, and a name that fails all three tests keeps the default kind none.
 */
#include "manifest/publish_leftover.h"

#include <algorithm>

namespace {

constexpr std::wstring_view kJournalName = L".tarnvel-journal";
constexpr std::wstring_view kMarker = L".tarnvel-";
constexpr std::size_t kRunDigits = 16;

bool IsRunId(std::wstring_view text) {
    return text.size() == kRunDigits && std::all_of(text.begin(), text.end(), [](wchar_t c) {
               return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f');
           });
}

// The target that `name` stands for when it is "<target>.tarnvel-<run>.<suffix>" or, as older
// versions named it, "<target>.tarnvel-<suffix>", the target not empty; empty otherwise.
std::wstring_view TargetOf(std::wstring_view name, std::wstring_view suffix) {
    if (!name.ends_with(suffix)) {
        return {};
    }
    const std::wstring_view rest = name.substr(0, name.size() - suffix.size());
    if (rest.size() > kMarker.size() && rest.ends_with(kMarker)) {
        return rest.substr(0, rest.size() - kMarker.size());
    }
    // The tail is 9 + 16 + 1 = 26 characters: marker, run id and dot. For
    // "0.json.tarnvel-0123456789abcdef.new", rest has 32 characters, so the first 6, "0.json", are
    // the target.
    const std::size_t tail = kMarker.size() + kRunDigits + 1;
    if (rest.size() > tail && rest.ends_with(L'.') &&
        rest.substr(rest.size() - tail, kMarker.size()) == kMarker &&
        IsRunId(rest.substr(rest.size() - tail + kMarker.size(), kRunDigits))) {
        return rest.substr(0, rest.size() - tail);
    }
    return {};
}

}  // namespace

CPublishLeftover ClassifyPublishLeftover(std::wstring_view name) {
    if (name == kJournalName) {
        return {CPublishLeftover::journal, {}};
    }
    if (const std::wstring_view target = TargetOf(name, L"new"); !target.empty()) {
        return {CPublishLeftover::staged, std::wstring(target)};
    }
    if (const std::wstring_view target = TargetOf(name, L"old"); !target.empty()) {
        return {CPublishLeftover::backup, std::wstring(target)};
    }
    return {};
}
