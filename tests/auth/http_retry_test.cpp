/*
 * Tests of with_http_retry, which runs an operation up to three times. After a transport failure
 * or a 503 or 429 status it asks the sleeper for a pause, 300 ms after the first failure and 600
 * ms after the second, and logs one "[RETRY] <label> attempt n/3 failed (<text>)" line per retry.
 * Other statuses, including 401, 404 and 600, and fatal errors are returned after one call. Script
 * supplies the outcome of each attempt and counts the calls; RecordingSleeper records the pauses
 * without waiting.
 */
#include <gtest/gtest.h>

#include <vector>

#include "auth/http_retry.hpp"
#include "config/config_test_support.hpp"

namespace kelvaran::testing {
namespace {

using namespace std::chrono_literals;

// Answers the scripted outcomes in turn, counting the attempts.
struct Script {
    // Outcomes are consumed in order; outcomes.at throws if the code makes more attempts than were
    // scripted, so an extra retry fails the test instead of reading past the end.
    std::vector<RetryResult<int>> outcomes;
    int calls = 0;
    RetryResult<int> operator()() { return outcomes.at(static_cast<std::size_t>(calls++)); }
};

// Wraps an error through fail so a plain RetryError can stand in a RetryResult<int> list beside
// plain int successes.
RetryResult<int> failure(RetryError error) {
    return fail(std::move(error));
}

class HttpRetry : public ::testing::Test {
  protected:
    // The log is a process-wide singleton, so it is cleared before each test; otherwise
    // retry_lines would count lines from earlier tests.
    void SetUp() override { CapturedLog::instance().clear(); }
    std::vector<std::string> retry_lines() const {
        return CapturedLog::instance().lines_with("[RETRY] probe");
    }
    RecordingSleeper sleeper;
};

TEST_F(HttpRetry, TwoBusyAnswersThenSuccess) {
    Script script{{failure(RetryError::status_error("/refresh returned 503", 503)),
                   failure(RetryError::status_error("/refresh returned 503", 503)), 7}};
    auto result = with_http_retry("probe", script, sleeper);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, 7);
    EXPECT_EQ(script.calls, 3);
    // The pause doubles from 300 to 600 ms, and there is no pause after the successful third call.
    EXPECT_EQ(sleeper.pauses, (std::vector<std::chrono::milliseconds>{300ms, 600ms}));
    auto lines = retry_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[RETRY] probe attempt 1/3 failed (HTTP 503: /refresh returned 503) "
                            "\xE2\x80\x94 retrying"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("attempt 2/3"), std::string::npos);
}

TEST_F(HttpRetry, ThreeTransportFailuresReturnTheThird) {
    Script script{{failure(RetryError::transport("a")), failure(RetryError::transport("b")),
                   failure(RetryError::transport("c"))}};
    auto result = with_http_retry("probe", script, sleeper);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, RetryError::Kind::Transport);
    EXPECT_EQ(result.error().message, "c");
    EXPECT_EQ(script.calls, 3);
    // Three failures need only two pauses: no pause follows the last attempt, whose error ("c") is
    // returned.
    EXPECT_EQ(sleeper.pauses, (std::vector<std::chrono::milliseconds>{300ms, 600ms}));
    EXPECT_EQ(retry_lines().size(), 2u);
}

TEST_F(HttpRetry, TooManyRequestsThenSuccess) {
    Script script{{failure(RetryError::status_error("busy", 429)), 1}};
    auto result = with_http_retry("probe", script, sleeper);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(sleeper.pauses, (std::vector<std::chrono::milliseconds>{300ms}));
    EXPECT_EQ(retry_lines().size(), 1u);
}

TEST_F(HttpRetry, FinalErrorsAreReturnedAtOnce) {
    // The sleeper is shared by all four rounds, so an empty pause list at the end shows that none
    // of these errors was retried.
    for (auto error : {RetryError::status_error("x", 404), RetryError::status_error("x", 401),
                       RetryError::status_error("x", 600), RetryError::fatal("no token")}) {
        Script script{{failure(error), 1}};
        auto result = with_http_retry("probe", script, sleeper);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().text(), error.text());
        EXPECT_EQ(script.calls, 1);
    }
    EXPECT_TRUE(sleeper.pauses.empty());
    EXPECT_TRUE(retry_lines().empty());
}

// Only a status error prefixes "HTTP <code>: " to its text; transport and fatal errors return the
// message as it is.
TEST(RetryErrorText, StatusCarriesItsCode) {
    EXPECT_EQ(RetryError::status_error("/refresh returned 503", 503).text(),
              "HTTP 503: /refresh returned 503");
    EXPECT_EQ(RetryError::transport("connection refused").text(), "connection refused");
    EXPECT_EQ(RetryError::fatal("ACCOUNT_CLOSED").text(), "ACCOUNT_CLOSED");
}

}  // namespace
}  // namespace kelvaran::testing
