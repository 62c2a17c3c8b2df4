// Lump archives, the case-blind name resolver of game folders, and the file and
// folder utilities every loader uses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

// The one resolver for names inside a game folder: the existing entry whose
// last component matches without regard to case, else the path with that
// component lower-cased (the name a file the player creates gets).
fs::path resolve_path(const fs::path& path);

// A file found missing, with its folder's state then. While the folder is
// unchanged the file is still missing, which costs one look at the folder to
// know instead of a search; a file that appears later changes the folder and
// is seen at once.
struct MissingFile {
  fs::path folder;
  fs::file_time_type modified{};
  fs::file_time_type taken{};
  bool set = false;
};
void remember_missing(MissingFile& memory, const fs::path& file);
bool still_missing(const MissingFile& memory);

void extractlumps(const fs::path& archive, const fs::path& destfolder);
void extractlumpsmatching(const fs::path& archive, std::string_view filter, const fs::path& destfolder);
int32_t lumparchivehas(const fs::path& archive, std::string_view lumpname);
void writelumparchive(const fs::path& listfile, const fs::path& archive, const fs::path& sourcefolder);
int32_t lumpnamematches(std::string_view name, std::string_view pattern);

int32_t canreadfile(const fs::path& name);
int32_t canwritefile(const fs::path& name);
int32_t filepresent(const fs::path& name);
int32_t folderpresent(const fs::path& path);
// attribute 0: plain files; 16: folders. Hidden (dot) names are included.
void listfiles(const std::string& mask, int32_t attribute, const fs::path& outfile);
// The names matching the mask (its folder part, up to the last separator, is
// the folder listed; the name part is matched without regard to case), folders
// or plain files, with the dot names only when hidden is set. Names holding a
// line break are left out. Sorted case-blind, then by bytes.
std::vector<std::string> listfilenames(const std::string& mask, bool folders, bool hidden);
// The folders and the plain files of listfilenames at once, in its order, each
// marked with its kind.
struct ListedName {
  std::string name;
  bool folder = false;
};
std::vector<ListedName> listnames(const std::string& mask, bool hidden);
// Whether a name matches a mask as listfilenames matches it.
bool name_matches_mask(std::string_view name, std::string_view mask);
void copyfilechunked(const fs::path& source, const fs::path& dest);
// Whether a folder can be opened for listing ("" is the current folder).
bool folder_opens(const std::string& folder);
// The roots of the file tree a user has, each ending in "/"; their count.
int32_t listdrives(std::vector<std::string>& names);
// The folder name of a root, "<not ready>" when it does not open.
std::string volumelabel(const std::string& root);
// -1 when the root folder opens, else 0.
int32_t drivehasmedia(const std::string& root);
int32_t driveisremovable(const std::string& root);
// Deletes a file when it exists.
void killifexists(const fs::path& name);
// The file a path names through its symbolic links (a link's relative target
// taken from the link's folder): the path itself when it is not a link, the
// missing file a dangling link names, or empty (logged, naming who) for a
// chain of links longer than 40, as the system counts a loop.
fs::path follow_links(const fs::path& path, std::string_view who);
// Replaces a file through a temporary file in the same folder renamed over it.
bool write_file_atomically(const fs::path& name, std::string_view bytes);
// Deletes the temporary files that write_file_atomically left beside the file
// when a process was killed while writing it (those of processes that no
// longer run).
void remove_dead_temporaries(const fs::path& name);

// An open file that closes itself when it goes out of scope.
struct FileCloser {
  void operator()(std::FILE* file) const;
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;
// Opens the exact path (no resolving); null when it does not open. A mode
// that reads ("rb", "r+b") opens as fopen_regular does.
FileHandle open_file_handle(const fs::path& name, const char* mode);
// Opens the exact path for reading ("rb") or reading and writing ("r+b")
// without blocking on it, and only when it is a regular file: a pipe, a
// device or a folder is logged and gives null with errno EINVAL; a missing
// file gives null with errno ENOENT (not logged).
std::FILE* fopen_regular(const fs::path& name, const char* mode);
FileHandle open_regular_file(const fs::path& name, const char* mode, std::string_view who);
// Up to count bytes of a regular file from offset on (count -1: to its end);
// false when the file does not open as open_regular_file says.
bool read_regular_file(const fs::path& name, int64_t offset, int64_t count, std::string& bytes, std::string_view who);
// Like listfiles; the fourth argument is not used.
void listfilesto(const std::string& mask, int32_t attribute, const fs::path& outfile, int32_t unused);
