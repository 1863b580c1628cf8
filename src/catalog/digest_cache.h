// CDigestCache: what earlier runs measured, trusted for a file only when its stamp proves it
// unchanged, and what this run measured, written at the end for the next run.
//
// A remembered file is trusted when the stamp read now equals the stamp read before it was
// measured. A file is remembered only when, as its stamp was read, both of the stamp's times
// were safely older (see IsSafelyOlder) than the file system's own clock: a file changed
// within one timestamp step after it was measured may carry the same times with other
// contents, so it is measured again.
//
// The racy rule. The file system's clock is known from readings that it made itself before
// the file was measured: the change time of a file that the run creates beside the cache
// (ReadFileSystemNow), the change time of the cache file, and the change times of the
// files of the volume whose stamps the run has read so far; each for its own volume. No
// program can set a change time back, and the clock that stamps a later change is the
// one read, so a file trusted by this rule cannot have changed unseen, whatever the skew
// between the host and a share. The moment is also never later than the host's clock at
// the start of the run, so that a time set into the future on Windows gains nothing. A
// file on a volume of which the run has no reading yet is measured, not remembered.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "catalog/digest_cache_table.h"
#include "framework/file_stamp.h"

class CFileEntry;

// How far a file's times must lie before the moment a run began, beyond the file system's
// timestamp step, for the run's measurement of it to be trusted later: the file system's
// clock lags the system clock by up to a tick, and a write that has begun may still be
// copying its bytes.
inline constexpr std::int64_t kRacyMarginSeconds = 1;

// Whether both times of `stamp` are safely older than `moment`: each at least `resolution`
// plus kRacyMarginSeconds before it.
bool IsSafelyOlder(const CFileStamp& stamp, std::int64_t resolution, std::int64_t moment);

class CDigestCache {
  public:
    // How Load went.
    enum class Loaded { loaded, missing, ignored };

    // What a cache path holds: nothing or a cache, which may be read and replaced; what is
    // not a cache, which is another program's or the user's and is never replaced; or what
    // cannot be read to tell.
    enum class PathUse { usable, foreign, unreadable };

    // Whether `path` may be read and replaced as a cache file: usable when nothing is there,
    // or an empty regular file, or a regular file that begins with the cache's magic;
    // foreign for a folder, a link, a FIFO, socket or device, or a file of other content;
    // unreadable when its first bytes cannot be read. Stores in `reason` why it is not
    // usable.
    static PathUse ExaminePath(const std::wstring& path, std::wstring* reason);

    // An empty cache whose record moment is now: make it before any file is examined.
    CDigestCache();
    // An empty cache whose record moment is `moment`, as the host's clock gave it, on the
    // stamps' scale: for tests of a host whose clock is skewed.
    explicit CDigestCache(std::int64_t moment);

    // Reads the cache file `path`, replacing what the cache recalls, and reads the clock of
    // the file system that holds it (see the racy rule above). Returns missing when
    // there is none or the file is empty, ignored with `reason` when it cannot be read or is not a
    // whole cache of this format and platform; the cache then recalls nothing. Never throws for a
    // file problem.
    Loaded Load(const std::wstring& path, std::wstring* reason);

    // Reads the stamp of the file of `entry` into `stamp`, and `stamped` says whether it
    // could be read and may be remembered with it (see the racy rule above). When the file is
    // remembered with that stamp and the stamp is safely older than the remembering run, fills
    // `entry` as measuring it would (see CFileEntry::LoadRemembered) without opening the file,
    // stores in `recalled` what RememberRecalled takes, and returns true. Safe to call from several
    // threads at once.
    bool Recall(CFileEntry& entry, std::wstring_view rootFolder, CFileStamp* stamp, bool* stamped,
                std::size_t* recalled) const;

    // Remembers `entry`, measured after its file's stamp read `stamp`, for the cache this run
    // writes; a later entry of the same path replaces it. An entry without a digest is not
    // remembered. Called from one thread.
    void Remember(const CFileEntry& entry, const CFileStamp& stamp);
    // Remembers, as Remember would, the entry that Recall filled and said was `recalled`:
    // it is what the earlier run remembered, taken over as it is.
    void RememberRecalled(std::size_t recalled);

    // Writes the files remembered by this run, and only those, to `path`: into a new
    // temporary file in its folder, then renamed over it, so that a reader sees the whole
    // previous cache or the whole new one. Returns false, with `reason`, when it cannot; the
    // temporary file is then removed and `path` is as it was. Nothing is written when `path`
    // is not usable (see ExaminePath) just before the rename. When the run recalled every
    // file of the cache it loaded from `path`, remembered no other, and `path` still holds
    // that file unchanged, writes nothing. The end of
    // the cache's use: to keep the memory low, it then recalls and remembers nothing any more.
    bool Save(const std::wstring& path, std::wstring* reason);

  private:
    // The latest time read from one volume's clock (see the racy rule above). Files are
    // judged against it on many threads at once, so it is read and raised without a lock.
    struct CVolumeClock {
        std::uint64_t nVolume = 0;
        mutable std::atomic<std::int64_t> nLatest{0};
    };

    // The clock of `volume`; null when it has no reading yet.
    const CVolumeClock* FindVolumeClock(std::uint64_t volume) const;
    // Notes `moment`, a time that the file system of `volume` gave, as a reading of its clock.
    void NoteFileSystemTime(std::uint64_t volume, std::int64_t moment) const;
    // Raises the reading of `clock` to `moment` when that is later.
    static void Raise(const CVolumeClock& clock, std::int64_t moment);
    // Whether `stamp`, read just now with its `resolution`, is safely older than the clock
    // of its file system as read so far; then notes its change time as a reading.
    bool IsSettled(const CFileStamp& stamp, std::int64_t resolution) const;

    const std::int64_t m_nRecordMoment;
    // The clocks of the volumes read so far, the first m_nVolumeClocks of the slots; a slot
    // is filled under m_clockLock before the count that shows it grows.
    mutable std::array<CVolumeClock, 16> m_volumeClocks;
    mutable std::atomic<std::size_t> m_nVolumeClocks{0};
    mutable std::mutex m_clockLock;
    CDigestCacheTable m_recalled;
    // The file m_recalled was read from, and its stamp then; empty when it could not be read.
    std::wstring m_strLoadedFrom;
    CFileStamp m_loadedStamp;
    // This run's files, in the order they were remembered.
    CDigestCacheTable m_remembered;
};
