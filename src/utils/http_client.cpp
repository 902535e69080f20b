/*
 * Sends HTTP requests through libcurl easy handles drawn from a pool that copies of one HttpClient
 * share. send checks the method, URL and headers, builds the header list and CURLOPT_RESOLVE pins,
 * and sets the options. The transfer then runs with two callbacks that fill a Sink, and libcurl's
 * result becomes an HttpResponse or a typed HttpError. A handle goes back to the pool only when
 * the request pinned no addresses.
 */
#include "utils/http_client.hpp"
#include "utils/ascii_case.hpp"

#include <algorithm>
#include <climits>
#include <mutex>

#include "utils/curl_util.hpp"

namespace kelvaran {
namespace {

// Request methods and header names are HTTP tokens.
bool is_token(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    // Token characters are letters, digits and these marks; a space, a colon or a control byte
    // fails.
    constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
    return std::all_of(text.begin(), text.end(), [&](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               kSpecials.find(c) != std::string_view::npos;
    });
}

bool is_safe_header_value(std::string_view value) {
    // The explicit length 3 keeps the NUL in the set; the literal alone would end at the NUL.
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

bool has_header(const HttpHeaders& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const HttpHeader& h) { return equals_ignoring_case(h.name, name); });
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

struct Sink {
    std::string body;
    std::optional<std::size_t> limit;
    bool too_large = false;
    HttpHeaders headers;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t length = size * count;
    // Written as a subtraction from the limit so that no sum can overflow; body.size() never
    // passes the limit, because only fitting chunks are appended. Limit 100, body 90 and a chunk
    // of 20: 20 > 10, so the transfer stops.
    if (sink->limit && length > *sink->limit - sink->body.size()) {
        sink->too_large = true;
        // A return shorter than length makes libcurl end the transfer with a write error;
        // too_large tells send which cause it was.
        return 0;  // stops the transfer
    }
    try {
        sink->body.append(data, length);
    } catch (...) {
        return 0;
    }
    return length;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t length = size * count;
    try {
        const std::string_view line(data, length);
        if (line.starts_with("HTTP/")) {
            sink->headers.clear();  // a new answer begins (after a redirect or a proxy's reply)
        } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            sink->headers.push_back({std::string(trim(line.substr(0, colon))),
                                     std::string(trim(line.substr(colon + 1)))});
        }
    } catch (...) {
        return 0;
    }
    return length;
}

bool is_ip_literal(const std::string& host) {
    // A bracketed host or a parsed address needs no name look-up, so pin_lines builds no line for
    // it.
    return host.starts_with('[') || platform::IpAddress::parse(host).has_value();
}

// CURLOPT_RESOLVE lines that send the URL's host (as libcurl will look it up, and without
// trailing dots) to the pinned addresses only.
Result<curl::Slist> pin_lines(const HttpRequest& request) {
    curl::Slist lines;
    if (request.pinned_addresses.empty()) {
        // No pins yield an empty list, which send takes as no CURLOPT_RESOLVE.
        return lines;
    }
    auto parsed = curl::parse_absolute_url(request.url);
    if (!parsed) {
        return fail("the URL is not valid");
    }
    if (is_ip_literal(parsed->host)) {
        return lines;  // nothing to resolve
    }
    std::string addresses;
    for (const auto& address : request.pinned_addresses) {
        if (!addresses.empty()) {
            addresses += ',';
        }
        if (address.is_v4()) {
            addresses += address.to_string();
        } else {
            addresses.append("[").append(address.to_string()).append("]");
        }
    }
    std::vector<std::string> names{ascii_lower(parsed->host)};
    std::string bare = names.front();
    while (bare.ends_with('.')) {
        bare.pop_back();
    }
    if (!bare.empty() && bare != names.front()) {
        names.push_back(bare);
    }
    for (const auto& name : names) {
        if (!curl::slist_append(lines,
                                name + ":" + std::to_string(parsed->port) + ":" + addresses)) {
            return fail("out of memory");
        }
    }
    return lines;
}

HttpError error_of(HttpError::Kind kind, std::string message) {
    return {kind, std::move(message)};
}

}  // namespace

// A handle keeps its connections and the CA store it loaded after a transfer, so the next
// request of the same client can reuse them. Handles that carried pinned addresses are not kept:
// their name-resolution cache holds the pins.
struct HttpClient::Pool {
    // Handles given back beyond this count are destroyed by their deleter.
    static constexpr std::size_t kMaxIdleHandles = 8;

    curl::EasyHandle take() {
        {
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                curl::EasyHandle handle = std::move(idle.back());
                idle.pop_back();
                return handle;
            }
        }
        // Created outside the lock; a null handle, when libcurl cannot make one, is reported by
        // send.
        return curl::EasyHandle(curl_easy_init());
    }

    // Clears every option (and so every pointer into the finished request) before keeping it.
    void give_back(curl::EasyHandle handle) {
        // Reset before locking, so the lock covers only the vector change.
        curl_easy_reset(handle.get());
        std::lock_guard lock(mutex);
        if (idle.size() < kMaxIdleHandles) {
            idle.push_back(std::move(handle));
        }
    }

    std::mutex mutex;
    std::vector<curl::EasyHandle> idle;
};

HttpClient::HttpClient(std::shared_ptr<const Network> network, std::chrono::milliseconds timeout,
                       HttpClientOptions options)
    : network_(std::move(network)),
      pool_(std::make_shared<Pool>()),
      timeout_(timeout),
      options_(options) {}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    // The first header whose name matches without regard to case wins.
    for (const auto& h : headers) {
        if (equals_ignoring_case(h.name, name)) {
            return h.value;
        }
    }
    return std::nullopt;
}

Result<HttpClient> build_http_client(std::uint64_t timeout_seconds, HttpClientOptions options) {
    if (auto ready = curl::ensure_global_init(); !ready) {
        return fail(ready.error());
    }
    if (timeout_seconds == 0) {
        return fail("the HTTP time-out must be at least one second");
    }
    // CURLOPT_TIMEOUT_MS takes a long count of milliseconds, so the seconds times 1000 must fit in
    // a long.
    if (timeout_seconds > static_cast<std::uint64_t>(LONG_MAX / 1000)) {
        return fail("the HTTP time-out is too large");
    }
    const std::chrono::milliseconds timeout(static_cast<long long>(timeout_seconds) * 1000);
    return HttpClient(current_network(), timeout, options);
}

HttpResult<HttpResponse> HttpClient::send(const HttpRequest& request) const {
    using Kind = HttpError::Kind;
    if (!is_token(request.method)) {
        return fail(error_of(Kind::invalid_request, "invalid HTTP method"));
    }
    // libcurl would guess a scheme for a text without one; a request needs an absolute URL.
    if (!curl::parse_absolute_url(request.url)) {
        return fail(error_of(Kind::invalid_request, "the URL is not valid"));
    }
    curl::Slist header_lines;
    for (const auto& h : request.headers) {
        if (!is_token(h.name) || !is_safe_header_value(h.value)) {
            return fail(error_of(Kind::invalid_request, "invalid HTTP header '" + h.name + "'"));
        }
        // "Name:" would remove a header in libcurl; "Name;" sends it with an empty value.
        const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
        if (!curl::slist_append(header_lines, line)) {
            return fail(error_of(Kind::transport, "out of memory"));
        }
    }
    // Any body is sent whatever the method, and POST sends one even when it is empty.
    const bool sends_body = request.method == "POST" || !request.body.empty();
    // libcurl would add these on its own; a usual client does not.
    if (sends_body && !has_header(request.headers, "Content-Type")) {
        // A bare "Name:" line makes libcurl drop its own header; a failed append here only lets
        // libcurl's default through.
        curl::slist_append(header_lines, "Content-Type:");
    }
    if (!has_header(request.headers, "Expect")) {
        curl::slist_append(header_lines, "Expect:");
    }
    // The pins are built before a handle is taken, so a bad URL ties up no handle.
    auto pins = pin_lines(request);
    if (!pins) {
        return fail(error_of(Kind::invalid_request, pins.error()));
    }

    curl::EasyHandle easy = pool_->take();
    if (!easy) {
        return fail(error_of(Kind::transport, "the HTTP library could not start a request"));
    }
    CURL* handle = easy.get();
    auto limit = timeout_;
    // Client 10000 ms and request time_limit 3500 ms give 3500; a time_limit of 0 gives 1, as
    // libcurl reads 0 as no time-out.
    if (request.time_limit && *request.time_limit < limit) {
        limit = std::max(*request.time_limit, std::chrono::milliseconds(1));
    }
    char error_text[CURL_ERROR_SIZE] = {};
    Sink sink;
    sink.limit = request.max_body_bytes;

    bool set = curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
    // Each option is tried only while all earlier ones succeeded; the first failure leaves set
    // false.
    const auto option = [&](CURLoption key, auto value) {
        set = set && curl_easy_setopt(handle, key, value) == CURLE_OK;
    };
    // Keeps libcurl from using signals, which matters when requests run on several threads.
    option(CURLOPT_NOSIGNAL, 1L);
    option(CURLOPT_ERRORBUFFER, error_text);
    option(CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    option(CURLOPT_PROTOCOLS_STR, "http,https");
    option(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    option(CURLOPT_FOLLOWLOCATION, options_.follow_redirects ? 1L : 0L);
    option(CURLOPT_MAXREDIRS, kMaxRedirects);
    // Headers of a proxy's CONNECT answer do not reach on_header.
    option(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    option(CURLOPT_WRITEFUNCTION, &on_body);
    option(CURLOPT_WRITEDATA, &sink);
    option(CURLOPT_HEADERFUNCTION, &on_header);
    option(CURLOPT_HEADERDATA, &sink);
    if (header_lines) {
        option(CURLOPT_HTTPHEADER, header_lines.get());
    }
    if (pins.value()) {
        option(CURLOPT_RESOLVE, pins.value().get());
    }
    // HEAD is checked first, so a body given with HEAD is not sent.
    if (request.method == "HEAD") {
        option(CURLOPT_NOBODY, 1L);
    } else if (sends_body) {
        option(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        option(CURLOPT_POSTFIELDS, request.body.data());
        // POSTFIELDS alone makes libcurl send POST, so any other method with a body, such as PUT,
        // is named explicitly.
        if (request.method != "POST") {
            option(CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    } else if (request.method == "GET") {
        option(CURLOPT_HTTPGET, 1L);
    } else {
        option(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (!set) {
        return fail(error_of(Kind::transport, "the HTTP library refused the request settings"));
    }
    if (auto applied = network_->apply_to(handle); !applied) {
        return fail(error_of(Kind::transport, applied.error()));
    }

    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    char* effective = nullptr;
    HttpResponse response;
    // Also after a failure: the status line may have arrived before the body failed.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_OK) {
        if (curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
            effective != nullptr) {
            response.effective_url = effective;
        }
    }
    // A pinned handle is destroyed when easy leaves scope; give_back resets the handle, clearing
    // its pointers to error_text, the sink and the lists before these locals end.
    if (request.pinned_addresses.empty()) {
        pool_->give_back(std::move(easy));
    }
    if (code != CURLE_OK) {
        // libcurl's detailed text when it wrote one into the buffer, otherwise the generic text
        // for the code.
        std::string message = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
        const auto answered = [status](HttpError error) {
            error.status = static_cast<int>(status);
            return error;
        };
        // Checked before the code, because stopping at the limit surfaces as a plain write error;
        // too_large is only set when a limit exists, so *sink.limit holds a value.
        if (sink.too_large) {
            return fail(
                answered(error_of(Kind::too_large, "the answer is larger than " +
                                                       std::to_string(*sink.limit) + " bytes")));
        }
        if (code == CURLE_OPERATION_TIMEDOUT) {
            return fail(answered(error_of(Kind::timed_out, std::move(message))));
        }
        if (code == CURLE_URL_MALFORMAT) {
            // A malformed URL got no answer, so no status is attached.
            return fail(error_of(Kind::invalid_request, std::move(message)));
        }
        return fail(answered(error_of(Kind::transport, std::move(message))));
    }
    response.status = static_cast<int>(status);
    // These are the last answer's headers, since on_header cleared older ones at each status line.
    response.headers = std::move(sink.headers);
    response.body = std::move(sink.body);
    return response;
}

}  // namespace kelvaran
