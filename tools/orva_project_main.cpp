// orva-project: writes projects described in the text form into the database
// directory of a sandbox subsystem (or a directory given with --db).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "config/orva_env.h"
#include "log/orva_hooks.h"
#include "orva_project_builder.h"
#include "platform/orva_path.h"

namespace {

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: orva-project [--sys N | --db DIR] [FILE]\n"
                 "Reads project descriptions from FILE (or standard input) and writes\n"
                 "them into the database directory of subsystem N (default 0) of the\n"
                 "installation under ORVA_SYSROOT, or into DIR.\n\n%s",
                 orva_project::text_form_help());
}

}  // namespace

int main(int argc, char** argv) {
    orva_install_hooks();
    int sys = 0;
    std::string db, file;
    // An option that needs a value matches only when another argument follows it, so a trailing
    // --sys or --db falls through to the usage error, as does a second file name.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            usage(stdout);
            return 0;
        } else if (a == "--sys" && i + 1 < argc) {
            sys = std::atoi(argv[++i]);
        } else if (a == "--db" && i + 1 < argc) {
            db = argv[++i];
        } else if (!a.empty() && a[0] != '-' && file.empty()) {
            file = a;
        } else {
            usage(stderr);
            return 2;
        }
    }
    // The subsystem number is consulted only here, so --db wins over --sys whatever their order on
    // the command line.
    if (db.empty()) {
        char buf[1025] = {};
        if (ENV_getpath(1, buf, sys) != 0) {
            std::fprintf(stderr, "orva-project: no database directory for subsystem %d\n", sys);
            return 1;
        }
        db = buf;
    }
    std::stringstream text;
    if (file.empty() || file == "-") {
        text << std::cin.rdbuf();
    } else {
        std::ifstream in(file);
        if (!in) {
            std::fprintf(stderr, "orva-project: cannot read %s\n", file.c_str());
            return 1;
        }
        text << in.rdbuf();
    }
    std::vector<orva_project::project_desc> projects;
    // The whole input is parsed before anything is written, so a description error leaves the
    // database directory untouched. It exits with 2 like a usage error, while failures to find,
    // read or write exit with 1.
    if (std::string e = orva_project::parse_projects(text.str(), &projects); !e.empty()) {
        std::fprintf(stderr, "orva-project: %s\n", e.c_str());
        return 2;
    }
    for (const auto& p : projects) {
        // Projects are written in input order and the first failure ends the run. Those already
        // written stay, and since a path is printed only after its project succeeds, standard
        // output lists what was completed.
        if (std::string e = orva_project::write_project(db, p); !e.empty()) {
            std::fprintf(stderr, "orva-project: %s: %s\n", p.name.c_str(), e.c_str());
            return 1;
        }
        std::printf("%s%c%s\n", db.c_str(), ORVA_PATH_SEP, p.name.c_str());
    }
    return 0;
}
