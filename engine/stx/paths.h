// Path text helpers: extensions, file names, normalisation and the absolute-path test.
#pragma once

#include <list>
#include <string>

namespace stx {

// Both '\' and '/' separate components.
bool is_path_separator(char c);

// From the last '.' to the end, dot included; empty when there is none after the last separator.
std::string path_extension(const std::string& path);
// Cuts the extension off (when there is one) and appends extension as given, dot included.
void replace_extension(std::string& path, const std::string& extension);
// The file name without folders and without extension.
std::string path_stem(const std::string& path);
// folder followed directly by the file name of path; folder supplies its own trailing separator.
void replace_folder(std::string& path, const std::string& folder);
// One or more ASCII letters and a ':' at the start, as a drive does.
bool is_absolute_path(const std::string& path);

// Components with folder names lower-cased and "." and ".." resolved in the folder part; the file
// name keeps its case and is taken as it stands.
std::list<std::string> split_path(const std::string& path);
std::string join_path(const std::list<std::string>& components);
void normalize_path(std::string& path);
std::string normalized_path(const char* path);

} // namespace stx
