/*
 * Gives a directory search by wildcard mask over the file-system layer. findFirst splits the
 * pattern into folder and mask and opens a reader. findNext walks that reader's entries, keeps
 * those whose wide name matches the mask and turns their status into a FindData. A mask without
 * wildcards is looked up once by status, which gives a search with no reader, so later findNext
 * calls return false.
 */
#include "system/dir_search.h"

#include "common/str_encoding.h"
#include "system/path_text.h"
#include "system/wildcard.h"

namespace path {

namespace {

FindData findData(const fsys::FileStatus& status, std::wstring name) {
    FindData data;
    data.attributes = attributesOf(status, name);
    data.creationTime = status.creationTime;
    data.lastAccessTime = status.lastAccessTime;
    data.lastWriteTime = status.lastWriteTime;
    // The 64-bit size is split into two halves, so a size of 0x100000005 gives high 1 and low 5.
    data.sizeHigh = static_cast<std::uint32_t>(status.size >> 32);
    data.sizeLow = static_cast<std::uint32_t>(status.size);
    data.name = std::move(name);
    return data;
}

} // namespace

FileAttr attributesOf(const fsys::FileStatus& status, std::wstring_view name) {
    FileAttr attributes = 0;
    if (status.directory) {
        attributes |= fileAttr::directory;
    } else if (!status.regular) {
        attributes |= fileAttr::system;
    }
    // Names starting with a dot are hidden, but the "." and ".." entries are not.
    if (!name.empty() && name.front() == L'.' && name != L"." && name != L"..") {
        attributes |= fileAttr::hidden;
    }
    // An entry counts as read-only only when no write bit is set for owner, group or others.
    if ((status.mode & 0222) == 0) {
        attributes |= fileAttr::readOnly;
    }
    // normal is reported only when no other attribute applies.
    return attributes == 0 ? fileAttr::normal : attributes;
}

std::optional<DirSearch> DirSearch::findFirst(std::wstring_view pattern, FindData& entry) {
    const std::wstring_view mask = extractFileName(pattern);
    if (mask.empty()) {
        return std::nullopt;
    }
    if (!hasWildcards(mask)) {
        const auto status = fsys::status(pattern);
        if (!status) {
            return std::nullopt;
        }
        entry = findData(*status, std::wstring(mask));
        return DirSearch(std::nullopt, std::wstring(mask));
    }
    fsys::DirectoryReader reader(extractFilePath(pattern));
    if (!reader.isOpen()) {
        return std::nullopt;
    }
    DirSearch search(std::move(reader), std::wstring(mask));
    // The first match is fetched here, so a folder with no match makes findFirst fail instead of
    // returning an empty search.
    if (!search.findNext(entry)) {
        return std::nullopt;
    }
    return search;
}

bool DirSearch::findNext(FindData& entry) {
    if (!reader_) {
        return false;
    }
    while (const auto name = reader_->next()) {
        std::wstring wide = str::u2w(*name);
        if (!matchSpec(wide, mask_)) {
            continue;
        }
        // An entry removed since the folder was read is passed over.
        const auto status = reader_->status(*name);
        if (!status) {
            continue;
        }
        entry = findData(*status, std::move(wide));
        return true;
    }
    return false;
}

} // namespace path
