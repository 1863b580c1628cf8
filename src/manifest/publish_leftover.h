// The files that an unfinished save leaves in an output folder, known by their names.
//
// A save stages each target as "<target>.tarnvel-<run>.new" and moves the previous one
// aside as "<target>.tarnvel-<run>.old", <run> being 16 lowercase hexadecimal digits; while
// it commits, the journal ".tarnvel-journal" tells how far it got. Older versions used
// "<target>.tarnvel-new" and "<target>.tarnvel-old". The lock file ".tarnvel-lock" stays
// between saves and is no leftover.
#pragma once

#include <string>
#include <string_view>

struct CPublishLeftover {
    enum Kind {
        // Not a name that a save leaves.
        none,
        // The journal of a save that did not finish.
        journal,
        // A new target, staged but not put in place.
        staged,
        // A previous target, moved aside and not removed.
        backup,
    };

    Kind m_kind = none;
    // The target that a staged or backup file stands for; empty for the journal.
    std::wstring m_strTarget;
};

// What the folder item `name` is, by its name alone.
CPublishLeftover ClassifyPublishLeftover(std::wstring_view name);
