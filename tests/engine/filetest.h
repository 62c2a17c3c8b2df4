// What the file tests share: whole files read and written as bytes, and a
// fresh folder per test with the debug log inside it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/debuglog.h"

namespace filetest {

inline std::string readall(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeall(const std::filesystem::path& name, std::string_view bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// root: an empty folder named after the test, in the test's working folder;
// log(): what was logged into root/log.txt during the test.
class SandboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = std::filesystem::current_path() /
           ("sandbox_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    logfile = root / "log.txt";
    set_debuglog_path(logfile.string());
  }
  void TearDown() override {
    set_debuglog_path("g_debug.txt");
    std::filesystem::remove_all(root);
  }
  std::string log() const { return readall(logfile); }
  std::filesystem::path root, logfile;
};

}  // namespace filetest
