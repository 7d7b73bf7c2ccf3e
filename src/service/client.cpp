/*
 * Runs one client command: checks its operands, sends one HTTP request to the service and turns
 * the answer into output and an exit status. run_client settles the URL and the token first, then
 * builds an Api and picks method, path and body from the command word. Api::call prints the reason
 * for a failure itself and gives nullopt, which becomes status 1. A bad command line goes through
 * bad_usage to status 2 before a request is sent.
 */
#include "service/client.h"

#include <httplib.h>

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>

#include "io/command_line.h"
#include "io/input.h"
#include "io/state_folder.h"
#include "service/token.h"

namespace service {
namespace {

using nlohmann::json;

constexpr const char* kDefaultUrl = "http://127.0.0.1:8917";
// 1 MiB (1,048,576 bytes), the limit handed to read_input for the file of library put.
constexpr std::size_t kLargestMessageFile = std::size_t{1} << 20;

// Gives back the exit status for a bad command line, so that a caller prints the reason and leaves
// in one statement.
int bad_usage(const std::string& why) {
    std::cerr << "quelmd: " << why << "\n"
              << "Try 'quelmd --help'.\n";
    return 2;
}

// Holds the HTTP client and the token that call() adds to its requests. With an empty token no
// Authorization header is sent.
class Api {
  public:
    Api(const std::string& url, std::string token) : client_(url), token_(std::move(token)) {
        // Both are in seconds, so a script does not hang for long on a service that does not
        // accept or goes silent.
        client_.set_connection_timeout(5);
        client_.set_read_timeout(30);
    }

    // The answer's JSON; on failure says why on stderr and gives nullopt.
    std::optional<json> call(const std::string& method, const std::string& path,
                             const std::optional<json>& body = std::nullopt) {
        httplib::Headers headers;
        if (!token_.empty()) headers.emplace("Authorization", "Bearer " + token_);
        // A method other than GET, DELETE and PUT is sent as POST. PUT and POST dereference the
        // body unchecked, so a caller must give one with them.
        httplib::Result r = method == "GET"      ? client_.Get(path, headers)
                            : method == "DELETE" ? client_.Delete(path, headers)
                            : method == "PUT"
                                ? client_.Put(path, headers, body->dump(), "application/json")
                                : client_.Post(path, headers, body->dump(), "application/json");
        // No answer came at all; an answer with an error status is handled further down.
        if (!r) {
            std::cerr << "quelmd: cannot reach the service: " << httplib::to_string(r.error())
                      << " (is it running? --url names where)\n";
            return std::nullopt;
        }
        // Parsed without exceptions: text that is not JSON gives a discarded value, for which
        // is_object() is false, so a refusal with such a body still prints its status. An empty
        // body, as with the 204 of a delete, becomes null.
        json answer = r->body.empty() ? json() : json::parse(r->body, nullptr, false);
        if (r->status >= 400) {
            std::cerr << "quelmd: refused (" << r->status << ")";
            if (answer.is_object() && answer.contains("error")) {
                // The service sends a null field when the reason belongs to no field, and then it
                // is left out. Asking for an unknown message prints "refused (404): name: no
                // message of that name in the library".
                if (answer["field"].is_string())
                    std::cerr << ": " << answer["field"].get<std::string>();
                std::cerr << ": " << answer["error"].get<std::string>();
            }
            std::cerr << "\n";
            return std::nullopt;
        }
        return answer;
    }

  private:
    httplib::Client client_;
    std::string token_;
};

// A name as one segment of a URL path, every byte but the unreserved ones %-escaped.
std::string escaped(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Taken as unsigned, since a negative char is outside what isalnum accepts and would index
    // before kHex. Byte 0xC3 gives kHex[12] and kHex[3], so "%C3"; a '/' becomes "%2F" and does
    // not split the segment.
    for (const unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void print(const json& j) {
    std::cout << j.dump(2) << "\n";
}

// QUELMD_TOKEN comes first, then the file "token" in the STATE_DIRECTORY folder, or in
// io::state_folder() without that. A variable set to nothing counts as unset, and with no folder
// the token is empty.
std::string default_token() {
    if (const char* env = std::getenv("QUELMD_TOKEN"); env && *env) return env;
    const char* state = std::getenv("STATE_DIRECTORY");
    const std::string folder = state && *state ? state : io::state_folder();
    return folder.empty() ? "" : read_token(folder + "/token");
}

}  // namespace

// run_client relies on this test having been made: it handles status, play and library by name and
// takes any other word as schedule.
bool is_client_command(const std::string& word) {
    return word == "play" || word == "status" || word == "library" || word == "schedule";
}

std::string client_usage() {
    return "  play NAME             queue a library message\n"
           "  play --text TEXT [--font N]\n"
           "                        queue text (live fields too) in font N (1 to 6)\n"
           "  status                the sign's state\n"
           "  library [NAME]        the library, or one message\n"
           "  library put NAME FILE | library delete NAME\n"
           "  schedule [NAME]       the schedules with their next runs, or one\n"
           "  schedule put NAME CALENDAR LIBRARY-NAME [--catch-up]\n"
           "  schedule delete NAME\n"
           "  --url URL             where the service answers (default $QUELMD_URL,\n"
           "                        else http://127.0.0.1:8917)\n"
           "  --token-file FILE     its token (default $QUELMD_TOKEN, else the state\n"
           "                        folder's)\n";
}

// args[0] is the command word, so args must not be empty.
int run_client(const std::vector<std::string>& args) {
    static constexpr io::OptionSpec kTable[] = {{"--url", "a URL"},
                                                {"--token-file", "a file"},
                                                {"--text", "text"},
                                                {"--font", "1 to 6"},
                                                {"--catch-up"}};
    const std::string command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    auto line = io::parse_command_line(rest, kTable);
    if (!line) return bad_usage(line.error());
    const char* env_url = std::getenv("QUELMD_URL");
    // --url wins over QUELMD_URL, and that over the built-in address; an empty variable is passed
    // over.
    const std::string url =
        line->value("--url").value_or(env_url && *env_url ? env_url : kDefaultUrl);
    std::string token = default_token();
    if (auto file = line->value("--token-file")) {
        token = read_token(*file);
        // Stops here because an empty token would send the request without the header, and the
        // user would see a refusal instead of its cause.
        if (token.empty()) return bad_usage("--token-file: '" + *file + "' holds no token");
    }
    Api api(url, token);
    const auto& ops = line->operands;
    // Turns an answer into the exit status. nullopt is 1, call() having said why; null, from an
    // empty body, is a success with nothing to print.
    const auto result = [](const std::optional<json>& answer, bool show = true) {
        if (!answer) return 1;
        if (show && !answer->is_null()) print(*answer);
        return 0;
    };

    if (command == "status") {
        if (!ops.empty()) return bad_usage("status takes no operand");
        return result(api.call("GET", "/status"));
    }
    if (command == "play") {
        json body;
        if (auto text = line->value("--text")) {
            if (!ops.empty()) return bad_usage("play takes a NAME or --text, not both");
            int font = 1;
            if (auto f = line->value("--font")) {
                // One character from '1' to '6' passes, so "10" and "03" are refused; '3' - '0'
                // then gives 3.
                if (f->size() != 1 || (*f)[0] < '1' || (*f)[0] > '6')
                    return bad_usage("--font: '" + f->substr(0, 40) + "' is not 1 to 6");
                font = (*f)[0] - '0';
            }
            // The braces make an array of one run: font 3 and text Hi give
            // {"runs":[{"font":3,"text":"Hi"}]}.
            body = {{"runs", {{{"font", font}, {"text", *text}}}}};
        } else {
            if (ops.size() != 1) return bad_usage("play takes one NAME (or --text TEXT)");
            body = {{"name", ops[0]}};
        }
        return result(api.call("POST", "/play", body));
    }
    if (command == "library") {
        if (ops.empty()) return result(api.call("GET", "/library"));
        if (ops[0] == "put") {
            if (ops.size() != 3) return bad_usage("library put takes NAME FILE");
            const auto text = io::read_input({"library put", ops[2]}, kLargestMessageFile);
            if (!text) return bad_usage(text.error());
            return result(api.call("PUT", "/library/" + escaped(ops[1]), json{{"message", *text}}));
        }
        if (ops[0] == "delete") {
            if (ops.size() != 2) return bad_usage("library delete takes NAME");
            return result(api.call("DELETE", "/library/" + escaped(ops[1])));
        }
        if (ops.size() != 1) return bad_usage("library takes NAME, put or delete");
        const auto item = api.call("GET", "/library/" + escaped(ops[0]));
        if (!item) return 1;
        // Written without JSON quoting or an added newline, so that output sent to a file can be
        // given to library put again.
        std::cout << (*item)["message"].get<std::string>();
        return 0;
    }
    // schedule
    if (ops.empty()) return result(api.call("GET", "/schedules"));
    if (ops[0] == "put") {
        // The calendar is one operand and needs quotes in a shell: Mon..Fri 09:00 without them
        // makes five operands, which is refused here.
        if (ops.size() != 4) return bad_usage("schedule put takes NAME CALENDAR LIBRARY-NAME");
        return result(api.call("PUT", "/schedules/" + escaped(ops[1]),
                               json{{"calendar", ops[2]},
                                    {"play", {{"name", ops[3]}}},
                                    {"catch_up", line->has("--catch-up")}}));
    }
    if (ops[0] == "delete") {
        if (ops.size() != 2) return bad_usage("schedule delete takes NAME");
        return result(api.call("DELETE", "/schedules/" + escaped(ops[1])));
    }
    if (ops.size() != 1) return bad_usage("schedule takes NAME, put or delete");
    return result(api.call("GET", "/schedules/" + escaped(ops[0])));
}

}  // namespace service
