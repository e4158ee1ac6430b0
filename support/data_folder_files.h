// The files the program itself keeps in its data folder, by name (UTF-8). Every writer takes
// its file's name from here, and the package check refuses every name here: a package is
// extracted into the same folder, and must never replace what the user keeps there. The
// files their writers make beside them (locks, temporary files, a new copy) are the name, a
// dot and more.
#pragma once

inline constexpr char kFavouritesFileName[] = "收藏的功能.edb";
// The kept favourites of the favourites file above (another favourites file keeps its own
// beside it, its name and this one joined by a dot).
inline constexpr char kKeptFileName[] = "保持的收藏.txt";
// The program's folder, for the updater (GBK inside).
inline constexpr char kRunDirectoryMarkerName[] = "辅助运行目录.txt";
// The release number of the client last installed.
inline constexpr char kKeptReleaseFileName[] = "发布序号.txt";

inline constexpr const char* kDataFolderOwnFiles[] = {kFavouritesFileName, kKeptFileName, kRunDirectoryMarkerName,
                                                     kKeptReleaseFileName};
