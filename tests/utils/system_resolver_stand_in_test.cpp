// The process-wide default network asks the platform for its system resolver. This suite never
// resolves through it (every test installs a network with a fake resolver), so a weak stand-in
// lets it link on its own; the platform's real resolver, when linked, takes precedence.
#include "platform/resolver.hpp"

namespace kelvaran::platform {
namespace {

class UnavailableResolver final : public Resolver {
  public:
    Result<std::vector<IpAddress>> resolve(const std::string&, std::uint16_t,
                                           std::chrono::milliseconds) override {
        return fail("no system resolver in this test suite");
    }
};

}  // namespace

[[gnu::weak]] std::shared_ptr<Resolver> make_system_resolver() {
    return std::make_shared<UnavailableResolver>();
}

}  // namespace kelvaran::platform
