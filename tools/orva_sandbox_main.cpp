// orva-sandbox ROOT [options]: lays out a sandbox installation for one
// subsystem. Run it once per subsystem; options are those of
// orva_sandbox::options.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "orva_sandbox.h"

static void usage() {
    std::fprintf(stderr,
                 "usage: orva-sandbox ROOT [--sys N] [--deltime N] [--trace-size N]\n"
                 "         [--trace-files N] [--trace-debug N] [--no-registry]\n"
                 "         [--jm-language TEXT] [--code TEXT] [--security-group NAME]\n"
                 "         [--security-on] [--acl-lib FILE|none] [--audit-lib FILE|none]\n");
}

int main(int argc, char** argv) {
    if (argc < 2) {
        usage();
        return 2;
    }
    orva_sandbox::options opt;
    // Options start at index 2 because argv[1] is always taken as the root.
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // Fetches the current option's value and steps past it. The loop index is captured by
        // reference, so for "--sys 3" at index 2 it returns argv[3] and leaves i at 3, and the
        // loop goes on at 4. A missing value ends the process with status 2 before anything is
        // created.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--sys")
            opt.sys = std::atoi(value());
        else if (a == "--deltime")
            opt.deltime = std::atoi(value());
        else if (a == "--trace-size")
            opt.trace_size = value();
        else if (a == "--trace-files")
            opt.trace_files = value();
        else if (a == "--trace-debug")
            opt.trace_debug = value();
        else if (a == "--no-registry")
            opt.write_registry = false;
        else if (a == "--jm-language")
            opt.jm_language = value();
        else if (a == "--code")
            opt.code = value();
        else if (a == "--security-on")
            opt.security_mode = true;
        else if (a == "--security-group")
            opt.security_group = value();
        else if (a == "--acl-lib")
            opt.acl_lib = value();
        else if (a == "--audit-lib")
            opt.audit_lib = value();
        else {
            usage();
            return 2;
        }
    }
    // Nothing touches the disk until all arguments have been accepted. The root and the subsystem
    // range are checked inside create(), so a relative root or "--sys 12" ends with its message
    // and status 1, whereas an unknown option gives the usage text and 2.
    std::string err = orva_sandbox::create(argv[1], opt);
    if (!err.empty()) {
        std::fprintf(stderr, "orva-sandbox: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
