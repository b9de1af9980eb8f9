/*
 * Packs named backup files into a tar archive held in memory, and unpacks such an archive again,
 * both through libarchive. Writing goes through a callback that appends to a string. Reading walks
 * the entries one by one, reduces each path to a bare file name, checks name, type and size, and
 * stops at the first entry that does not fit.
 */
#include "service/BackupArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <ctime>
#include <memory>

namespace service
{
namespace
{
struct WriterDeleter
{
    void operator() (archive* a) const { archive_write_free (a); }
};
struct ReaderDeleter
{
    void operator() (archive* a) const { archive_read_free (a); }
};
struct EntryDeleter
{
    void operator() (archive_entry* e) const { archive_entry_free (e); }
};

// Returning the full size tells libarchive that the whole block was taken.
la_ssize_t appendTo (archive*, void* out, const void* data, size_t size)
{
    static_cast<std::string*> (out)->append (static_cast<const char*> (data), size);
    return (la_ssize_t) size;
}

// Numbers below 10 need their zero: "preset-07.tzv" is a backup name, "preset-7.tzv" and
// "preset-21.tzv" are not.
bool isBackupName (const std::string& name)
{
    if (name == "live.tzv" || name == "amplifier.json")
        return true;
    for (int n = 1; n <= 20; ++n)
        if (name == "preset-" + std::string (n < 10 ? "0" : "") + std::to_string (n) + ".tzv")
            return true;
    return false;
}
} // namespace

std::string tarOf (const BackupFiles& files)
{
    std::string out;
    std::unique_ptr<archive, WriterDeleter> a (archive_write_new());
    archive_write_set_format_ustar (a.get());
    archive_write_set_bytes_in_last_block (a.get(), 1); // no padding past the end marker
    archive_write_open (a.get(), &out, nullptr, appendTo, nullptr);
    const auto now = std::time (nullptr);
    for (const auto& [name, bytes] : files)
    {
        std::unique_ptr<archive_entry, EntryDeleter> e (archive_entry_new());
        archive_entry_set_pathname (e.get(), name.c_str());
        archive_entry_set_size (e.get(), (la_int64_t) bytes.size());
        archive_entry_set_filetype (e.get(), AE_IFREG);
        archive_entry_set_perm (e.get(), 0644);
        archive_entry_set_mtime (e.get(), now, 0);
        archive_write_header (a.get(), e.get());
        archive_write_data (a.get(), bytes.data(), bytes.size());
    }
    // Closing writes the end marker through appendTo, so it must come before the string is
    // returned.
    archive_write_close (a.get());
    return out;
}

bool filesOfTar (const std::string& data, BackupFiles& files, std::string& error)
{
    std::unique_ptr<archive, ReaderDeleter> a (archive_read_new());
    archive_read_support_format_tar (a.get());
    if (archive_read_open_memory (a.get(), data.data(), data.size()) != ARCHIVE_OK)
    {
        error = "the body is not a tar archive";
        return false;
    }
    // Collected aside and handed over only at the end, so the caller's map stays as it was on
    // every error.
    BackupFiles found;
    archive_entry* e = nullptr;
    int status;
    while ((status = archive_read_next_header (a.get(), &e)) == ARCHIVE_OK)
    {
        const char* path = archive_entry_pathname (e);
        std::string name = path != nullptr ? path : "";
        if (name.rfind ("./", 0) == 0)
            name = name.substr (2);
        if (archive_entry_filetype (e) == AE_IFDIR || name.empty())
            continue;
        // One folder around the files is allowed (a folder archived whole).
        if (const auto slash = name.find ('/'); slash != std::string::npos && name.find ('/', slash + 1) == std::string::npos)
            name = name.substr (slash + 1);
        // "backup/live.tzv" has become "live.tzv" by now, while "a/b/live.tzv" has two slashes,
        // keeps its path and fails here. Links fail by their type.
        if (! isBackupName (name) || archive_entry_filetype (e) != AE_IFREG)
        {
            error = "the archive holds \"" + std::string (path != nullptr ? path : "") + "\", which is not a file of a backup";
            return false;
        }
        // Checked before the buffer below is allocated, since the size comes from the archive's
        // own header.
        if (archive_entry_size (e) > (la_int64_t) maxFileBytes)
        {
            error = name + " is larger than 64 KiB";
            return false;
        }
        std::string bytes ((size_t) archive_entry_size (e), '\0');
        if (archive_read_data (a.get(), bytes.data(), bytes.size()) != (la_ssize_t) bytes.size())
        {
            error = name + " can't be read from the archive";
            return false;
        }
        found[name] = std::move (bytes);
    }
    // The loop ends on any status but ARCHIVE_OK; only ARCHIVE_EOF means that every entry was
    // read.
    if (status != ARCHIVE_EOF)
    {
        error = "the archive can't be read: " + std::string (archive_error_string (a.get()) != nullptr ? archive_error_string (a.get()) : "damaged");
        return false;
    }
    files = std::move (found);
    return true;
}
} // namespace service
