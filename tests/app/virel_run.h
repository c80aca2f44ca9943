#pragma once

// Running the built `virel` command from a test: exit status, standard
// output and standard error, with an optional environment prefix.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

struct VirelRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string builtVirel()
{
    const char* dir = std::getenv("VIREL_BUILD_DIR");
    return std::string(dir ? dir : ".") + "/app/virel";
}

inline std::string sourcePath(const std::string& relative)
{
    const char* dir = std::getenv("VIREL_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/" + relative;
}

inline std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// runVirel()
//
// Runs `env virel ARGS` through the shell; `args` and `env` are shell text.
inline VirelRun runVirel(const std::string& args, const std::string& env = "")
{
    // Names of this process alone: test binaries run side by side.
    const std::string stem = testing::TempDir() + "virel_run_" + std::to_string(::getpid());
    const std::string out = stem + "_stdout.txt";
    const std::string err = stem + "_stderr.txt";
    const std::string command = (env.empty() ? "" : "env " + env + " ") + "'" + builtVirel() + "' "
                                + args + " >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    VirelRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = fileText(out);
    run.err = fileText(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}
