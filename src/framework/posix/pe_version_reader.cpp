#include "framework/posix/pe_version_reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kVersionResourceId = 1;
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr std::size_t kMaxSections = 96;
// A version block's own length field is 16 bits wide.
constexpr std::uint32_t kMaxVersionBlock = 0xFFFF;

std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t virtualSize;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

class CPeImage {
  public:
    explicit CPeImage(CPeSource& source) : m_source(source) {}

    DWORD Load(std::uint32_t* resourceRva, std::uint32_t* resourceSize);

    // Maps `rva` to a file offset; returns how many bytes of the section's raw data lie
    // from there on, 0 when the address is in no section.
    std::uint64_t MapRva(std::uint32_t rva, std::uint64_t* offset) const;

    bool Read(std::uint64_t offset, void* buffer, std::size_t count) {
        return m_source.ReadAt(offset, buffer, count);
    }

  private:
    CPeSource& m_source;
    std::vector<Section> m_sections;
};

DWORD CPeImage::Load(std::uint32_t* resourceRva, std::uint32_t* resourceSize) {
    std::uint8_t dos[64];
    if (!Read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') {
        return ERROR_BAD_FORMAT;
    }
    const std::uint32_t peOffset = Le32(dos + 0x3C);
    std::uint8_t coff[24];
    if (!Read(peOffset, coff, sizeof coff) || std::memcmp(coff, "PE\0\0", 4) != 0) {
        return ERROR_BAD_FORMAT;
    }
    const std::size_t sectionCount = Le16(coff + 6);
    const std::uint16_t optionalSize = Le16(coff + 20);
    if (sectionCount > kMaxSections) {
        return ERROR_BAD_FORMAT;
    }

    std::vector<std::uint8_t> optional(optionalSize);
    if (optionalSize < 2 || !Read(peOffset + 24ull, optional.data(), optional.size())) {
        return ERROR_BAD_FORMAT;
    }
    std::size_t directories;
    const std::uint16_t magic = Le16(optional.data());
    if (magic == 0x10B) {
        directories = 96;
    } else if (magic == 0x20B) {
        directories = 112;
    } else {
        return ERROR_BAD_FORMAT;
    }
    if (directories > optional.size()) {
        return ERROR_BAD_FORMAT;
    }
    const std::uint32_t directoryCount = Le32(optional.data() + directories - 4);
    const std::size_t entry = directories + kResourceDirectoryIndex * 8;
    if (directoryCount <= kResourceDirectoryIndex || entry + 8 > optional.size()) {
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    }
    *resourceRva = Le32(optional.data() + entry);
    *resourceSize = Le32(optional.data() + entry + 4);
    if (*resourceRva == 0 || *resourceSize == 0) {
        return ERROR_RESOURCE_DATA_NOT_FOUND;
    }

    std::vector<std::uint8_t> table(sectionCount * 40);
    if (!Read(peOffset + 24ull + optionalSize, table.data(), table.size())) {
        return ERROR_BAD_FORMAT;
    }
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::uint8_t* s = table.data() + i * 40;
        m_sections.push_back({Le32(s + 12), Le32(s + 8), Le32(s + 16), Le32(s + 20)});
    }
    return ERROR_SUCCESS;
}

std::uint64_t CPeImage::MapRva(std::uint32_t rva, std::uint64_t* offset) const {
    for (const Section& section : m_sections) {
        const std::uint64_t start = section.virtualAddress;
        const std::uint64_t end = start + section.rawSize;
        if (rva >= start && rva < end) {
            *offset = static_cast<std::uint64_t>(section.rawOffset) + (rva - start);
            return end - rva;
        }
    }
    return 0;
}

// The resource directory: every access is checked against its bounds, and tables are read
// on demand, so a large resource section is not read as a whole.
class CResourceTree {
  public:
    CResourceTree(CPeImage& image, std::uint64_t offset, std::uint64_t size)
        : m_image(image), m_nOffset(offset), m_nSize(size) {}

    // Finds the entry with `id` (or, with `anyId`, the first entry) in the directory at
    // `directory` and stores its offset field. Returns ERROR_RESOURCE_TYPE_NOT_FOUND when
    // there is none, ERROR_BAD_FORMAT when the table lies outside the directory.
    DWORD Find(std::uint32_t directory, std::uint32_t id, bool anyId, std::uint32_t* target);

    // Reads `count` bytes at `offset` of the directory; false when they are outside it.
    bool Read(std::uint64_t offset, void* buffer, std::size_t count) {
        return offset <= m_nSize && count <= m_nSize - offset &&
               m_image.Read(m_nOffset + offset, buffer, count);
    }

  private:
    CPeImage& m_image;
    std::uint64_t m_nOffset;
    std::uint64_t m_nSize;
};

DWORD CResourceTree::Find(std::uint32_t directory, std::uint32_t id, bool anyId,
                          std::uint32_t* target) {
    std::uint8_t header[16];
    if (!Read(directory, header, sizeof header)) {
        return ERROR_BAD_FORMAT;
    }
    const std::uint32_t named = Le16(header + 12);
    const std::uint32_t ids = Le16(header + 14);
    std::vector<std::uint8_t> entries((named + ids) * 8ull);
    if (!Read(directory + 16ull, entries.data(), entries.size())) {
        return ERROR_BAD_FORMAT;
    }
    for (std::uint32_t i = anyId ? 0 : named; i < named + ids; ++i) {
        const std::uint8_t* e = entries.data() + i * 8ull;
        if (anyId || Le32(e) == id) {
            *target = Le32(e + 4);
            return ERROR_SUCCESS;
        }
    }
    return ERROR_RESOURCE_TYPE_NOT_FOUND;
}

}  // namespace

bool CPeMemorySource::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
    if (offset > m_nSize || count > m_nSize - offset) {
        return false;
    }
    // An empty read may come with a null buffer, which memcpy must not be given.
    if (count > 0) {
        std::memcpy(buffer, m_pData + offset, count);
    }
    return true;
}

DWORD ReadPeFixedFileInfo(CPeSource& source, VS_FIXEDFILEINFO* info) {
    CPeImage image(source);
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
    if (const DWORD error = image.Load(&rva, &size); error != ERROR_SUCCESS) {
        return error;
    }
    // A resource directory larger than its section's raw data is clipped to what the
    // section holds; one outside every section is malformed.
    std::uint64_t offset = 0;
    const std::uint64_t available = image.MapRva(rva, &offset);
    if (available == 0) {
        return ERROR_BAD_FORMAT;
    }
    CResourceTree tree(image, offset, std::min<std::uint64_t>(size, available));

    // Three levels: type, name, language. The first two must be subdirectories and the
    // last a data entry, so a table that points back at itself cannot loop.
    std::uint32_t typeDirectory = 0;
    if (const DWORD error = tree.Find(0, kRtVersion, false, &typeDirectory)) {
        return error;
    }
    if (!(typeDirectory & kSubdirectoryFlag)) {
        return ERROR_BAD_FORMAT;
    }
    std::uint32_t nameDirectory = 0;
    if (const DWORD error = tree.Find(typeDirectory & ~kSubdirectoryFlag, kVersionResourceId, false,
                                      &nameDirectory)) {
        return error;
    }
    std::uint32_t dataEntry = 0;
    if (!(nameDirectory & kSubdirectoryFlag) ||
        tree.Find(nameDirectory & ~kSubdirectoryFlag, 0, true, &dataEntry) != ERROR_SUCCESS ||
        (dataEntry & kSubdirectoryFlag)) {
        return ERROR_BAD_FORMAT;
    }
    std::uint8_t data[16];
    if (!tree.Read(dataEntry, data, sizeof data)) {
        return ERROR_BAD_FORMAT;
    }
    const std::uint32_t dataRva = Le32(data);
    const std::uint32_t dataSize = std::min(Le32(data + 4), kMaxVersionBlock);

    // VS_VERSIONINFO: length, value length, type, the key "VS_VERSION_INFO" with its
    // terminator, padding to 32 bits, then the fixed file information as its value.
    constexpr char16_t kKey[] = u"VS_VERSION_INFO";
    constexpr std::size_t kKeyOffset = 6;
    constexpr std::size_t kValueOffset = 40;
    if (dataSize < kValueOffset + sizeof(VS_FIXEDFILEINFO) ||
        image.MapRva(dataRva, &offset) < dataSize) {
        return ERROR_BAD_FORMAT;
    }
    std::vector<std::uint8_t> block(dataSize);
    if (!image.Read(offset, block.data(), block.size())) {
        return ERROR_BAD_FORMAT;
    }
    const std::uint16_t length = Le16(block.data());
    const std::uint16_t valueLength = Le16(block.data() + 2);
    if (length < kValueOffset + sizeof(VS_FIXEDFILEINFO) || length > block.size() ||
        valueLength < sizeof(VS_FIXEDFILEINFO)) {
        return ERROR_BAD_FORMAT;
    }
    for (std::size_t i = 0; i < std::size(kKey); ++i) {
        if (Le16(block.data() + kKeyOffset + 2 * i) != kKey[i]) {
            return ERROR_BAD_FORMAT;
        }
    }
    const std::uint8_t* value = block.data() + kValueOffset;
    DWORD* words = &info->dwSignature;
    for (std::size_t i = 0; i < sizeof(VS_FIXEDFILEINFO) / 4; ++i) {
        words[i] = Le32(value + 4 * i);
    }
    return ERROR_SUCCESS;
}
