#pragma once
// Folder scans by ";"-separated mask lists (the first mask may carry the
// folder, e.g. "/luts/*.cube;*.3dl") and stepping through the files of a
// folder. Masks use "*" and "?" and match names without regard to ASCII case.
// Entries of one folder come in name order, so results do not depend on the
// file system's own order.

#include <string>
#include <vector>

class TWideStringList;

// Adds the matches to List: with IncludeDirs or Recursive, first the
// subdirectories of the folder ("..", then the others; with IncludeDirs each
// added as folder + name + separator), each followed (Recursive) by the
// results of its own scan; then, mask by mask, every entry whose name matches.
// Nothing already in List is added again. A scan that fails ends silently;
// what was added stays. Symbolic links to folders are listed but not entered,
// so a link loop cannot make the scan endless.
void FindFilesW(const std::string& masks, TWideStringList& list, bool includeDirs, bool recursive);
// Adds folder + name for every entry of any kind whose name matches a mask and
// does not begin with "." (a mask ending in a separator lists its whole
// folder); nothing is added twice (compared without regard to case).
void FindFiles(const std::string& masks, std::vector<std::string>& list);

// The file before or after FileName among the files of its folder that match
// Masks, sorted without regard to case; empty at either end (no wrap-around)
// or when FileName is not among them.
void GetPrevFileInFolder(const std::string& fileName, const std::string& masks, std::string& result);
void GetNextFileInFolder(const std::string& fileName, const std::string& masks, std::string& result);
// A uniformly chosen file of that list; empty when the list is empty.
void GetRandomFileInFolder(const std::string& fileName, const std::string& masks, std::string& result);

// The matcher behind the scans ("*" any run, "?" one character, ASCII case ignored).
bool MatchesMask(const std::string& name, const std::string& mask);
