#pragma once
// The content check: everything the game reads from the content directory, loaded the way the
// runner loads it, with every problem reported (the runner stops at the first).
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "game/level/ChapterData.h"

namespace content {

/// Every problem of the content under `dir`, one line each: "file: JSON path: what is wrong".
/// Empty when the content is clean.
std::vector<std::string> CheckContent(const std::filesystem::path& dir);

/// The chapters of the level scene as its level list makes them: the campaign's records with
/// every level's number, target (kills over its waves) and reward (60 a kill, 940 more on a boss
/// level), as the designer tool writes them. `problems` gets what CheckContent would report.
std::vector<game::ChapterData> LevelSceneChapters(const std::filesystem::path& dir, std::vector<std::string>* problems);

/// Prints those records as their files would hold them, or with `write` stores each as
/// resources/ChapterData/<chapterName>.json (written aside and renamed into place). Texts and
/// level pictures the level scene leaves empty keep the stored record's. Exit status: 0 done,
/// 2 no chapters, 1 a file could not be written.
int WriteChapters(const std::filesystem::path& dir, bool write, std::ostream& out, std::ostream& err);

}  // namespace content
