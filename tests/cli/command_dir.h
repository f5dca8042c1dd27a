// vxctl run as a command through the shell, in a private directory that
// takes its output and serves as its TMPDIR: whatever a run leaves behind
// shows there.
#pragma once
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "support/read_file.h"

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class CommandDir {
public:
    CommandDir() {
        char tmpl[] = "/tmp/vxctl_test_XXXXXX";
        if (::mkdtemp(tmpl)) itsDir = tmpl;
        std::filesystem::create_directory(itsDir + "/tmp");
    }
    ~CommandDir() {
        std::error_code ec;
        if (!itsDir.empty()) std::filesystem::remove_all(itsDir, ec);
    }
    CommandDir(const CommandDir&) = delete;
    CommandDir& operator=(const CommandDir&) = delete;

    const std::string& Path() const { return itsDir; }
    std::string Tmp() const { return itsDir + "/tmp"; }
    bool TmpIsEmpty() const { return std::filesystem::is_empty(Tmp()); }
    // Where a command's standard output goes, while it runs too.
    std::string Out() const { return itsDir + "/out"; }

    // `command` as the shell is given it: TMPDIR pointing into the
    // directory, no input, output and errors into the directory.
    std::string Shell(const std::string& command) const {
        return "TMPDIR='" + Tmp() + "' " + command + " </dev/null >'" + Out() + "' 2>'" + itsDir + "/err'";
    }
    // What a command ended with: `wait_status` as system() or waitpid()
    // gives it, and its output.
    Outcome Finished(int wait_status) const {
        return {WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1, ReadFile(Out()), ReadFile(itsDir + "/err")};
    }
    Outcome Run(const std::string& command) { return Finished(std::system(Shell(command).c_str())); }

private:
    std::string itsDir;
};
