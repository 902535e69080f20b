// Helpers of the account tests that go beyond sign-in: the fake account server and the fake
// website on plain http at 127.0.0.1 (named by modes.json), sharing one account directory, and a
// credential store that counts its reads.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "auth/auth_runtime.hpp"
#include "auth_test_support.hpp"
#include "fakes/fake_website.hpp"

namespace kelvaran::testing {

class CountingStore final : public platform::CredentialStore {
  public:
    explicit CountingStore(std::shared_ptr<platform::CredentialStore> inner)
        : inner_(std::move(inner)) {}
    Result<std::optional<std::string>> read(const std::string& service,
                                            const std::string& user) override {
        ++reads;
        return inner_->read(service, user);
    }
    Status write(const std::string& service, const std::string& user,
                 const std::string& secret) override {
        return inner_->write(service, user, secret);
    }
    Status remove(const std::string& service, const std::string& user) override {
        return inner_->remove(service, user);
    }
    std::string describe() const override { return "counting"; }

    std::atomic<int> reads{0};

  private:
    std::shared_ptr<platform::CredentialStore> inner_;
};

class AccountHome : public AccountServerHome {
  protected:
    AccountHome() {
        context.credentials = counting;
        write_config("");
    }

    // modes.json naming both fakes, with further members.
    void write_config(const std::string& members) {
        write_modes(R"("authServer": {"host": "127.0.0.1", "port": )" +
                    std::to_string(server.server().port()) + R"(}, "manifestUrl": ")" +
                    website.server().base_url() + R"(/api/manifest.json", )" + members);
    }
    std::size_t website_requests_to(const std::string& path) const {
        return website.server().requests_to(path).size();
    }
    // Makes the stored session token stale: the servers no longer know it.
    void revoke_stored_token(const std::string& account) {
        server.accounts().revoke(*entry(KEYRING_SERVICE, account));
    }

    std::shared_ptr<CountingStore> counting = std::make_shared<CountingStore>(store);
    FakeWebsite website{std::nullopt, directory(), std::make_shared<P256TestKey>()};
    AuthRuntime runtime{context, calling_thread_pool()};

  private:
    std::shared_ptr<AccountDirectory> directory() {
        // The account server's directory, shared with the website.
        return std::shared_ptr<AccountDirectory>(std::shared_ptr<void>(), &server.accounts());
    }
};

}  // namespace kelvaran::testing
