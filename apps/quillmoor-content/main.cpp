// quillmoor-content: tools for the content directory.
//
//   quillmoor-content check [DIR]   loads every scene, prefab and settings file of DIR (default:
//                                   the project's content) and prints every problem.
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
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "quillmoor-content: " << e.what() << "\n";
        return 2;
    }
    std::filesystem::path root = dir.empty() ? host::DefaultContentDir() : std::filesystem::path(dir);
    auto problems = content::CheckContent(root);
    for (auto& p : problems) std::cout << p << "\n";
    if (!problems.empty()) {
        std::cerr << root.string() << ": " << problems.size() << " problem" << (problems.size() == 1 ? "" : "s") << "\n";
        return 2;
    }
    std::cerr << root.string() << ": clean\n";
    return 0;
}
