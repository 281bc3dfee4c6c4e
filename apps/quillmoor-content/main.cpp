// quillmoor-content: tools for the content directory.
//
//   quillmoor-content check [DIR]   loads every scene, prefab and settings file of DIR (default:
//                                   the project's content) and prints every problem.
//   quillmoor-content chapters [DIR] [--write]
//                                   prints the chapter records the level list makes (numbers,
//                                   targets, rewards, texts); --write stores them as the built-in
//                                   records resources/ChapterData/<chapterName>.json.
// Exit status: 0 clean, 2 with problems (or a bad command line).
#include <iostream>

#include <CLI/CLI.hpp>

#include "apps/host/Host.h"
#include "apps/quillmoor-content/ContentCheck.h"

int main(int argc, char** argv) {
    CLI::App app{"Quillmoor Ops content tools"};
    app.require_subcommand(1);
    std::string dir;
    auto* check = app.add_subcommand("check", "report every problem of a content directory");
    check->add_option("DIR", dir, "content directory (default: the project's own)");
    bool write = false;
    auto* chapters = app.add_subcommand("chapters", "print (or --write) the chapter records the level list makes");
    chapters->add_option("DIR", dir, "content directory (default: the project's own)");
    chapters->add_flag("--write", write, "store them as resources/ChapterData/<chapterName>.json");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "quillmoor-content: " << e.what() << "\n";
        return 2;
    }
    std::filesystem::path root = dir.empty() ? host::DefaultContentDir() : std::filesystem::path(dir);
    if (chapters->parsed()) return content::WriteChapters(root, write, std::cout, std::cerr);
    auto problems = content::CheckContent(root);
    for (auto& p : problems) std::cout << p << "\n";
    if (!problems.empty()) {
        std::cerr << root.string() << ": " << problems.size() << " problem" << (problems.size() == 1 ? "" : "s") << "\n";
        return 2;
    }
    std::cerr << root.string() << ": clean\n";
    return 0;
}
