// Scratch directories for the file list's tests: a unique tree per test,
// helpers that make every kind of entry, and running a piece of a test
// without root's privileges.
#pragma once

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace marv::test {

// A unique tree per test, removed at the end with the current directory put back.
using ScratchDirectory = testsupport::ScratchDirectory;
using testsupport::processDirectory;

// Runs `body` in a child process as user and group 65534 without
// supplementary groups (as `setpriv --reuid=65534 --regid=65534
// --clear-groups` does) when running as root, else in this process.
// `body` returns "" on success or a description of what went wrong.
std::string runUnprivileged(const std::function<std::string()>& body);

// Sorted copy, for comparing with namesOnDisk().
std::vector<std::string> sortedBytes(std::vector<std::string> names);

} // namespace marv::test
