/*
 * Tests ResolvePassword, which takes a password from the option value, from the first line of a
 * file, or from an environment variable, as a PasswordRule allows. Before each test the fixture
 * saves that variable and writes a two-line temporary file. The file's first line ends in "\r\n",
 * so the file case also shows that the carriage return is not part of the password. After each
 * test the fixture puts the variable back and removes the file. The table cases run through one
 * loop that expects either a value or a non-empty error.
 */
#include "cli/password_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "support/saved_environment.h"

namespace {

class PasswordOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Save runs before any test calls setenv, so Restore in TearDown brings back whatever the
        // variable held before the test.
        m_saved.Save({kPasswordVariable}, true);
        std::ofstream(m_file) << "Kite 5678\r\nsecond line\n";
    }
    void TearDown() override
    {
        m_saved.Restore();
        std::remove(m_file.c_str());
    }

    const std::string m_file = testing::TempDir() + "tavrin_password.txt";
    SavedEnvironment m_saved;
};

TEST_F(PasswordOptionsTest, EachSourceAndWhenTheEnvironmentIsTaken)
{
    // Builds a PasswordOptions with one field set by the lambda, so each table row differs from
    // the defaults in a single place.
    auto given = [](auto change) {
        PasswordOptions options;
        change(options);
        return options;
    };
    // With the second field true the variable is read; with it false, or with no variable named,
    // the result is an empty password rather than an error.
    const PasswordRule wanted{kPasswordVariable, true, false};
    const PasswordRule unasked{kPasswordVariable, false, false};
    const PasswordRule neverFromEnvironment{nullptr, true, false};
    struct Case {
        const char* name;
        PasswordOptions options;
        PasswordRule rule;
        const char* expected;  // nullptr: an error
    };
    const Case cases[] = {
        {"the option wins", given([](auto& o) { o.value = "given"; }), wanted, "given"},
        {"an empty option is a password", given([](auto& o) { o.value = ""; }), wanted, ""},
        {"the file's first line", given([this](auto& o) { o.file = m_file; }), wanted, "Kite 5678"},
        {"a missing file", given([this](auto& o) { o.file = m_file + ".missing"; }), wanted, nullptr},
        {"the environment when a password is wanted", PasswordOptions{}, wanted, "from-env"},
        {"never picked up unasked", PasswordOptions{}, unasked, ""},
        {"a password without a variable", PasswordOptions{}, neverFromEnvironment, ""},
    };
    // The variable is set for every case, so the rows that expect "" show that it was ignored and
    // not merely unset.
    setenv(kPasswordVariable, "from-env", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto password = ResolvePassword(c.options, c.rule, error);
        ASSERT_EQ(password.has_value(), c.expected != nullptr) << error;
        if (password)
            EXPECT_EQ(*password, c.expected);
        else
            EXPECT_FALSE(error.empty());
    }
}

TEST_F(PasswordOptionsTest, ARequiredPasswordWithoutAnySourceSaysHowToGiveIt)
{
    // On a terminal the resolver would prompt instead of failing, so the expected error only
    // appears when input is redirected.
    if (isatty(STDIN_FILENO) == 1)
        GTEST_SKIP() << "standard input is a terminal: the password would be asked for";
    std::string error;
    // The third field set and no source given makes the call fail, and the message must name both
    // the file option and the variable.
    EXPECT_FALSE(ResolvePassword(PasswordOptions{}, PasswordRule{kPasswordVariable, true, true}, error));
    EXPECT_NE(error.find("--password-file"), std::string::npos) << error;
    EXPECT_NE(error.find(kPasswordVariable), std::string::npos) << error;
}

}  // namespace
