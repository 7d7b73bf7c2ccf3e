// quelmd as it really runs: a process with a WAV folder, driven by curl, by its own command line
// and by a small client; its events read by a real client; its state kept across a restart.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "support/process.h"
#include "support/running_service.h"
#include "support/test_files.h"

namespace {

using nlohmann::json;
using testing_support::CommandResult;
using testing_support::eventually;
using testing_support::quoted;
using testing_support::read_file;
using testing_support::run_command;
using testing_support::RunningService;

// The status code and the body of a curl call.
struct Answer {
    // Stays 0 when curl prints no number, for example when it could not be run.
    int status = 0;
    json body;
};

// Makes one request through curl. The body goes to a file and the status code to standard output,
// so the two cannot mix. Data that begins with @ is taken by curl as the name of a file to send,
// and more is put into the shell command as it is, so the caller must quote it.
Answer call(const RunningService& s, const std::string& method, const std::string& path,
            const std::string& data = "", const std::string& more = "") {
    const std::string body_file = s.path("answer.json");
    std::string args = "-X " + method + " -o " + quoted(body_file) + " -w '%{http_code}' " + more;
    if (!data.empty()) args += " --data-binary " + quoted(data);
    const CommandResult r = s.curl(args, path);
    Answer a;
    a.status = std::atoi(r.out.c_str());
    // With exceptions off, a body that is not JSON, such as that of a 204, gives a discarded value
    // instead of ending the test with a throw.
    a.body = json::parse(read_file(body_file), nullptr, false);
    // Removed so that a later call that gets no body cannot read this answer as its own.
    std::filesystem::remove(body_file);
    return a;
}

// Each play that was sent leaves one .wav, so this number is compared with the number of plays;
// files with another extension are passed over.
std::size_t wav_count(const RunningService& s) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(s.wav_dir()))
        if (e.path().extension() == ".wav") ++n;
    return n;
}

TEST(QuelmdProcess, ApiStoresPlaysAndRefusesWithTheField) {
    RunningService s;
    ASSERT_TRUE(s.start()) << s.output();
    // The first PUT of a name creates it and gives 201, the second replaces it and gives 200. That
    // is why the status further down counts a library of 1.
    Answer a = call(s, "PUT", "/library/OPEN", R"({"runs": [{"font": 2, "text": "OPEN"}]})");
    EXPECT_EQ(a.status, 201) << a.body.dump();
    a = call(s, "PUT", "/library/OPEN", R"({"runs": [{"font": 3, "text": "OPEN"}]})");
    EXPECT_EQ(a.status, 200);
    a = call(s, "GET", "/library/OPEN");
    ASSERT_EQ(a.status, 200);
    // rfind with position 0 matches only at the start, so this is a prefix test: the runs that
    // were put come back as a message in its text format.
    EXPECT_EQ(a.body["message"].get<std::string>().rfind("QUELM MESSAGE 1", 0), 0u);
    a = call(s, "POST", "/play", R"({"name": "OPEN"})", "-H 'Idempotency-Key: one'");
    ASSERT_EQ(a.status, 202) << a.body.dump();
    const int id = a.body["id"];
    EXPECT_EQ(
        call(s, "POST", "/play", R"({"name": "OPEN"})", "-H 'Idempotency-Key: one'").body["id"],
        id);
    // A 202 only says that the play is queued, so its state is polled until it is sent. The
    // refusals below rely on this too: deleting this play must give 409 because it has already
    // ended.
    ASSERT_TRUE(eventually(
        [&] { return call(s, "GET", "/queue/" + std::to_string(id)).body["state"] == "sent"; },
        std::chrono::seconds(20)));
    const json entry = call(s, "GET", "/queue/" + std::to_string(id)).body;
    EXPECT_TRUE(std::filesystem::exists(entry["outcome"]["wav"].get<std::string>()));
    a = call(s, "GET", "/status");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body["library"], 1);
    EXPECT_EQ(a.body["last"][0]["id"], id);
    a = call(s, "GET", "/openapi.json");
    EXPECT_EQ(a.body["openapi"], "3.0.3");
    EXPECT_TRUE(a.body["paths"].contains("/play"));

    // More than a million letters, to go over the limit on the size of a body. They go through a
    // file because Linux does not take a single command argument of that length.
    const std::string big = s.path("big.json");
    std::ofstream(big) << "{\"runs\": [{\"text\": \"" << std::string(1100000, 'A') << "\"}]}";
    struct Refusal {
        std::string method, path, data;
        int status;
        std::string field;  // "" for none
    };
    // 400 is for a request that is malformed in its JSON, its name in the path or its query; 422
    // is for well-formed JSON with content that cannot be used. The %2F is a slash inside the
    // name, so it has to be refused as part of the name and not read as a longer path.
    const std::vector<Refusal> refusals = {
        {"POST", "/play", "{\"name\": ", 400, ""},
        {"POST", "/play", "@" + big, 413, ""},
        {"POST", "/play", R"({"name": "OPEN", "loud": true})", 422, "loud"},
        {"POST", "/play", R"({"runs": [{"font": 1, "text": "{moon}"}]})", 422, "runs[0].text"},
        {"PUT", "/library/..hidden", R"({"runs": [{"text": "X"}]})", 400, "name"},
        {"PUT", "/library/a%2Fb", R"({"runs": [{"text": "X"}]})", 400, "name"},
        {"PUT", "/library/" + std::string(65, 'N'), R"({"runs": [{"text": "X"}]})", 400, "name"},
        {"PUT", "/library/NEW", R"({"message": "no message"})", 422, "message"},
        {"PUT", "/library/NEW", R"({"runs": [{"text": "X"}], "colour": 1})", 422, "colour"},
        {"PUT", "/schedules/S", R"({"calendar": "Mon..Fri 9", "play": {"name": "OPEN"}})", 422,
         "calendar"},
        {"GET", "/library/NOPE", "", 404, "name"},
        {"GET", "/queue/999999", "", 404, "id"},
        {"DELETE", "/queue/" + std::to_string(id), "", 409, "id"},
        {"GET", "/queue?limit=0", "", 400, "limit"},
        {"GET", "/nothing", "", 404, ""},
    };
    for (const Refusal& r : refusals) {
        a = call(s, r.method, r.path, r.data);
        EXPECT_EQ(a.status, r.status) << r.method << " " << r.path << ": " << a.body.dump();
        // Stops the test here, because looking up a key in a value that is not an object would
        // throw.
        ASSERT_TRUE(a.body.is_object()) << r.path;
        EXPECT_TRUE(a.body["error"].is_string()) << r.path;
        // Where no field is expected the answer must give null; a key that is left out reads as
        // null as well.
        EXPECT_EQ(a.body["field"], r.field.empty() ? json() : json(r.field)) << r.path;
    }
    // Nothing of it was stored.
    EXPECT_EQ(call(s, "GET", "/library").body.size(), 1u);
    EXPECT_EQ(call(s, "GET", "/queue").body.size(), 1u);
    EXPECT_EQ(call(s, "GET", "/schedules").body.size(), 0u);
    // The two POSTs with the key "one" made one WAV, and the refused ones added none.
    EXPECT_EQ(wav_count(s), 1u);
    EXPECT_EQ(call(s, "DELETE", "/library/OPEN").status, 204);
    EXPECT_EQ(s.stop(), 0);
}

TEST(QuelmdProcess, EventsReachARealClientBlockByBlock) {
    RunningService s;
    ASSERT_TRUE(s.start()) << s.output();
    // -N turns off curl's output buffering, so each event reaches the file as it arrives and can
    // be polled for.
    testing_support::Process events({"curl", "-sN", s.url() + "/events"}, {}, "",
                                    s.path("events.txt"));
    // The status event shows that the client is connected. A play posted before that could start
    // without it, and its first events would be missing from the file.
    ASSERT_TRUE(eventually(
        [&] { return read_file(s.path("events.txt")).find("event: status") != std::string::npos; },
        std::chrono::seconds(10)));
    const Answer a = call(s, "POST", "/play", R"({"runs": [{"font": 4, "text": "HELLO"}]})");
    ASSERT_EQ(a.status, 202);
    ASSERT_TRUE(eventually(
        [&] { return read_file(s.path("events.txt")).find("event: outcome") != std::string::npos; },
        std::chrono::seconds(20)))
        << read_file(s.path("events.txt"));
    // Read once after the outcome has arrived, so all the checks below look at the same text.
    const std::string text = read_file(s.path("events.txt"));
    for (int block = 1; block <= 12; ++block)
        EXPECT_NE(text.find("\"block\":" + std::to_string(block) + ",\"blocks\":12"),
                  std::string::npos)
            << block;
    EXPECT_NE(text.find("\"state\":\"sent\""), std::string::npos);
    // The positions in the text give the order of arrival. An event that is missing gives npos,
    // the largest value, and fails the comparison in which it stands on the left.
    EXPECT_LT(text.find("event: queued"), text.find("event: started"));
    EXPECT_LT(text.find("event: started"), text.find("event: outcome"));
}

TEST(QuelmdProcess, CommandLineForScriptsAndStateAfterARestart) {
    RunningService s;
    ASSERT_TRUE(s.start()) << s.output();
    const std::string quelmd = quoted(QUELMD_BINARY) + " ";
    const std::string url = " --url " + quoted(s.url());
    const std::string message = s.path("closed.quelm");
    // The message file is made by the editor itself, which reads its keys from standard input and
    // saves the result, so library put is tried with a real file.
    ASSERT_EQ(run_command("echo 'F3 \"CLOSED\"' | " + quoted(QUELM_BINARY) +
                          " --headless --keys - --save " + quoted(message))
                  .status,
              0);
    struct Case {
        std::string args;
        int status;
        std::string out_part;
    };
    // The order of the rows matters: the first one stores CLOSED, which the later ones list, play
    // and schedule. Exit status 1 means that the request was made and refused, as for an unknown
    // name or a bad calendar; 2 means that the command line itself is wrong, as for play without a
    // message or font 9.
    const std::vector<Case> cases = {
        {"library put CLOSED " + quoted(message), 0, "\"created\": true"},
        {"library", 0, "CLOSED"},
        {"library CLOSED", 0, "QUELM MESSAGE 1"},
        {"play CLOSED", 0, "\"id\""},
        {"play --text 'OPEN {time:%H:%M}' --font 2", 0, "\"id\""},
        {"play NOPE", 1, ""},
        {"play", 2, ""},
        {"play --font 9 --text X", 2, ""},
        {"schedule put EVENING '*-*-* 18:30' CLOSED", 0, "\"next\""},
        {"schedule", 0, "EVENING"},
        {"schedule put BAD 'sometimes' CLOSED", 1, ""},
        {"status", 0, "\"queue\""},
    };
    for (const Case& c : cases) {
        const CommandResult r = run_command(quelmd + c.args + url);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find(c.out_part), std::string::npos) << c.args << "\n" << r.out;
    }
    // Nothing is expected to listen on port 1, so a service that cannot be reached gives 1 like a
    // refusal, while an unknown option gives 2.
    EXPECT_EQ(run_command(quelmd + "status --url http://127.0.0.1:1").status, 1);
    EXPECT_EQ(run_command(quelmd + "--no-such-option").status, 2);
    // Two rows of the table queue a play that is accepted, play CLOSED and play --text, hence two
    // WAVs. Waiting for both also means that the restart below finds no play half done.
    ASSERT_TRUE(eventually([&] { return wav_count(s) == 2; }, std::chrono::seconds(20)));

    // A second service on the same state folder, or on the same port, is refused.
    const std::string port = s.url().substr(s.url().rfind(':') + 1, std::string::npos);
    // Cuts off whatever follows the port: "8137/" gives "8137", and without a slash find returns
    // npos and the whole text is kept.
    const std::string port_number = port.substr(0, port.find('/'));
    const std::string second = quoted(QUELMD_BINARY) + " --wav-folder " + quoted(s.wav_dir());
    // Port 0 lets the system pick a free port, so the state folder is the only thing the two
    // services can clash over.
    const CommandResult same_folder =
        run_command(second + " --port 0 --state-dir " + quoted(s.state_dir()));
    EXPECT_EQ(same_folder.status, 1);
    EXPECT_NE(same_folder.err.find("another quelmd uses the state folder"), std::string::npos)
        << same_folder.err;
    // Here the state folder is a new one, so the port is the only clash. Both commands must end by
    // themselves, as run_command waits for their exit status.
    const CommandResult same_port =
        run_command(second + " --port " + port_number + " --state-dir " + quoted(s.path("second")));
    EXPECT_EQ(same_port.status, 1);
    EXPECT_NE(same_port.err.find("cannot listen on"), std::string::npos) << same_port.err;

    // After a restart every play and its outcome, the library and the schedules are there.
    ASSERT_EQ(s.stop(), 0);
    ASSERT_TRUE(s.start()) << s.output();
    const json queue = call(s, "GET", "/queue").body;
    // The same two plays and no more: the restart neither loses a play that has ended nor queues
    // it again.
    ASSERT_EQ(queue.size(), 2u);
    for (const json& e : queue) EXPECT_EQ(e["state"], "sent") << e.dump();
    EXPECT_EQ(call(s, "GET", "/schedules/EVENING").body["calendar"], "*-*-* 18:30");
    EXPECT_EQ(call(s, "GET", "/library").body.size(), 1u);
}

// Runs the service with a certificate made on the spot, then tries the ways in which the pair of
// options can be wrong.
TEST(QuelmdProcess, ServesHttpsWithTheCertificateGivenAndRefusesABadOne) {
    testing_support::TempDir dir;
    const std::string cert = dir.path("cert.pem"), key = dir.path("key.pem");
    ASSERT_EQ(run_command(
                  "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " +
                  quoted(key) + " -out " + quoted(cert) + " 2>/dev/null")
                  .status,
              0);
    RunningService s({"--tls-cert", cert, "--tls-key", key});
    ASSERT_TRUE(s.start()) << s.output();
    EXPECT_EQ(s.url().rfind("https://", 0), 0u) << s.url();
    // curl checks the certificate here; without --cacert it would turn down a self-signed one, so
    // a 200 shows that the service presents the very certificate it was given.
    EXPECT_EQ(s.curl("--cacert " + quoted(cert) + " -o /dev/null -w '%{http_code}'", "/status").out,
              "200");
    // Plain HTTP on that port gets no answer of the API.
    EXPECT_EQ(
        run_command("curl -s --max-time 5 " + quoted("http://" + s.url().substr(8) + "/status"))
            .out.find("\"queue\""),
        std::string::npos);

    std::ofstream(dir.path("bad.pem")) << "not a certificate\n";
    // The key is the good one from above, so the certificate is the only cause. A file that cannot
    // be used ends the start with 1, whereas a certificate without its key, below, is a wrong
    // command line and gives 2.
    const CommandResult bad =
        run_command(quoted(QUELMD_BINARY) + " --state-dir " + quoted(dir.path("state")) +
                    " --wav-folder " + quoted(dir.path("")) + " --port 0 --tls-cert " +
                    quoted(dir.path("bad.pem")) + " --tls-key " + quoted(key));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("--tls-cert/--tls-key"), std::string::npos) << bad.err;
    EXPECT_EQ(run_command(quoted(QUELMD_BINARY) + " --tls-cert " + quoted(cert)).status, 2);
}

TEST(QuelmdProcess, ASlowClientIsCutOffAndStoresNothing) {
    RunningService s;
    ASSERT_TRUE(s.start()) << s.output();
    // atoi stops at the first character that is not a digit, so anything after the port does no
    // harm.
    const int port = std::atoi(s.url().substr(s.url().rfind(':') + 1).c_str());
    // A bare socket is used because curl would send the whole body, and this client has to stop in
    // the middle of it.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // A play's headers and the first byte of its body, and then nothing.
    const std::string part = "POST /play HTTP/1.1\r\nHost: sign\r\nContent-Length: 30\r\n\r\n{";
    // The headers promise 30 bytes and one is sent, so the service is left waiting for the other
    // 29.
    ASSERT_EQ(send(fd, part.data(), part.size(), 0), static_cast<ssize_t>(part.size()));
    const auto start = std::chrono::steady_clock::now();
    // Others are answered meanwhile.
    EXPECT_EQ(call(s, "GET", "/status").status, 200);
    // Longer than the upper bound of 20 seconds below, so a service that never cuts the client off
    // fails the test instead of hanging it.
    timeval wait{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char answer[256];
    // Blocks until the service acts: 0 means it closed the connection, a positive count that it
    // answered first, and -1 an error such as a reset or the 30 seconds running out.
    const ssize_t got = recv(fd, answer, sizeof answer, 0);
    const double after_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    close(fd);
    // Closed, or answered with a refusal.
    if (got > 0) {
        // Any 4xx status will do, as long as the answer starts with it.
        EXPECT_EQ(std::string(answer, static_cast<std::size_t>(got)).rfind("HTTP/1.1 4", 0), 0u)
            << std::string(answer, static_cast<std::size_t>(got));
    }
    // The lower bound shows that a slow client is given time and not dropped at once, the upper
    // one that it cannot hold its connection for long.
    EXPECT_GE(after_s, 9.0);
    EXPECT_LT(after_s, 20.0);
    // The unfinished play must not have reached the queue.
    EXPECT_EQ(call(s, "GET", "/queue").body.size(), 0u);
}

}  // namespace
