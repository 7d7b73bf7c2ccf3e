// The broker URL, the credentials file and the names topics are made of: what is taken, what
// is refused, and that a password never shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "service/mqtt/broker_credentials.h"
#include "service/mqtt/broker_url.h"
#include "service/mqtt/mqtt_options.h"
#include "service/mqtt/sign_bridge.h"
#include "service/mqtt/topic_names.h"
#include "support/test_files.h"

namespace {

using service::mqtt::bridge_settings;
using service::mqtt::checked_prefix;
using service::mqtt::discovery_id;
using service::mqtt::mqtt_option_specs;
using service::mqtt::mqtt_options_from;
using service::mqtt::MqttOptions;
using service::mqtt::parse_broker_url;
using service::mqtt::read_broker_credentials;
using service::mqtt::topic_level_fault;

TEST(MqttBrokerUrl, TakesHostsPortsAndUsers) {
    struct Case {
        std::string text;
        bool tls;
        std::string host;
        int port;
        std::string username, password, shown;
    };
    const Case cases[] = {
        {"mqtt://broker", false, "broker", 1883, "", "", "mqtt://broker:1883"},
        {"mqtts://broker.example/", true, "broker.example", 8883, "", "",
         "mqtts://broker.example:8883"},
        {"mqtt://127.0.0.1:1999", false, "127.0.0.1", 1999, "", "", "mqtt://127.0.0.1:1999"},
        {"mqtt://[::1]:2000", false, "::1", 2000, "", "", "mqtt://[::1]:2000"},
        {"mqtt://sign@broker", false, "broker", 1883, "sign", "", "mqtt://sign@broker:1883"},
        {"mqtts://sign:s%40cr%3At@broker:8884", true, "broker", 8884, "sign", "s@cr:t",
         "mqtts://sign:***@broker:8884"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto url = parse_broker_url(c.text);
        ASSERT_TRUE(url) << url.error();
        EXPECT_EQ(url->tls, c.tls);
        EXPECT_EQ(url->host, c.host);
        EXPECT_EQ(url->port, c.port);
        EXPECT_EQ(url->username, c.username);
        EXPECT_EQ(url->password, c.password);
        EXPECT_EQ(url->shown(), c.shown);
    }
}

TEST(MqttBrokerUrl, RefusesWhatIsNotABrokerWithoutRepeatingThePassword) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://broker", "must start with mqtt:// or mqtts://"},
        {"broker:1883", "must start with mqtt://"},
        {"mqtt://", "names no host"},
        {"mqtt://:1883", "names no host"},
        {"mqtt://broker:0", "port must be a number"},
        {"mqtt://broker:65536", "port must be a number"},
        {"mqtt://broker:12x", "port must be a number"},
        {"mqtt://broker:", "port must be a number"},
        {"mqtt://broker/signs", "has a path"},
        {"mqtt://user:hunter2@broker/x", "has a path"},
        {"mqtt://:hunter2@broker", "no user name"},
        {"mqtt://user:hunter2%zz@broker", "bad %-escape"},
        {"mqtt://[::1:1883", "no ']'"},
        {"mqtt://bro ker", "space or control"},
    };
    for (const auto& [text, words] : cases) {
        SCOPED_TRACE(text);
        const auto url = parse_broker_url(text);
        ASSERT_FALSE(url);
        EXPECT_NE(url.error().find(words), std::string::npos) << url.error();
        EXPECT_EQ(url.error().find("hunter2"), std::string::npos) << url.error();
    }
}

TEST(MqttBrokerCredentials, AreReadOnlyFromAFileOnlyItsOwnerCanRead) {
    testing_support::TempDir folder;
    const std::string path = folder.path("broker.secret");
    std::ofstream(path) << "# the sign's login\nusername=shop-window\npassword=s3cret=x\n";
    for (const mode_t mode : {0644, 0640, 0604, 0660, 0602}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const auto credentials = read_broker_credentials(path);
        ASSERT_FALSE(credentials);
        EXPECT_NE(credentials.error().find("must be 0600"), std::string::npos)
            << credentials.error();
        EXPECT_EQ(credentials.error().find("s3cret"), std::string::npos);
    }
    for (const mode_t mode : {0600, 0400}) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const auto credentials = read_broker_credentials(path);
        ASSERT_TRUE(credentials) << credentials.error();
        EXPECT_EQ(credentials->username, "shop-window");
        EXPECT_EQ(credentials->password, "s3cret=x");
    }
}

TEST(MqttBrokerCredentials, RefuseFilesThatAreNotALogin) {
    testing_support::TempDir folder;
    const std::pair<std::string, std::string> cases[] = {
        {"password=only\n", "no username= line"},
        {"username=a\npasswd=b\n", "line 2 is not username=NAME"},
        {"shop-window:secret\n", "line 1 is not"},
    };
    for (const auto& [text, words] : cases) {
        SCOPED_TRACE(text);
        const std::string path = folder.path("login");
        std::ofstream(path) << text;
        ::chmod(path.c_str(), 0600);
        const auto credentials = read_broker_credentials(path);
        ASSERT_FALSE(credentials);
        EXPECT_NE(credentials.error().find(words), std::string::npos) << credentials.error();
    }
    EXPECT_NE(read_broker_credentials(folder.path("missing")).error().find("cannot be opened"),
              std::string::npos);
    EXPECT_NE(read_broker_credentials(folder.path("")).error().find("not a regular file"),
              std::string::npos);
}

TEST(MqttTopicNames, ANameIsOneLevelWithoutWildcardsOrControls) {
    for (const std::string good : {"hall", "Platform 3", "café", "a.b-c_d"})
        EXPECT_FALSE(topic_level_fault(good, "the sign name")) << good;
    const std::pair<std::string, std::string> bad[] = {
        {"", "is empty"},
        {"hall/2", "'/'"},
        {"+", "wildcard"},
        {"all#", "wildcard"},
        {std::string("a\0b", 3), "control character"},
        {"tab\there", "control character"},
        {"del\x7f", "control character"},
        {std::string(201, 'x'), "longer than 200"},
    };
    for (const auto& [name, words] : bad) {
        const auto fault = topic_level_fault(name, "the sign name");
        ASSERT_TRUE(fault) << name;
        EXPECT_NE(fault->find(words), std::string::npos) << *fault;
    }
}

TEST(MqttTopicNames, APrefixMayHaveLevelsAndEndsWithASlash) {
    EXPECT_EQ(*checked_prefix("quelm/", "--mqtt-prefix"), "quelm/");
    EXPECT_EQ(*checked_prefix("shops/north", "--mqtt-prefix"), "shops/north/");
    EXPECT_EQ(*checked_prefix("", "--mqtt-prefix"), "");
    for (const std::string bad : {"/quelm", "a//b", "a/+/b", "#", "a\nb"}) {
        const auto prefix = checked_prefix(bad, "--mqtt-prefix");
        ASSERT_FALSE(prefix) << bad;
        EXPECT_NE(prefix.error().find("--mqtt-prefix"), std::string::npos);
    }
}

TEST(MqttTopicNames, DiscoveryIdsKeepDistinctNamesDistinct) {
    EXPECT_EQ(discovery_id("hall-2_b"), "hall-2_b");
    EXPECT_NE(discovery_id("hall 2"), discovery_id("hall.2"));
    EXPECT_EQ(discovery_id("hall 2").rfind("hall_2_", 0), 0u);
    EXPECT_EQ(discovery_id("hall 2").find_first_not_of(
                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-"),
              std::string::npos);
}

TEST(MqttBridgeSettings, CheckEveryOptionAndHideThePassword) {
    testing_support::TempDir folder;
    const std::string secret = folder.path("secret");
    std::ofstream(secret) << "username=hall\npassword=hunter2\n";
    ::chmod(secret.c_str(), 0600);

    MqttOptions options;
    options.url = "mqtts://broker.example";
    options.sign = "hall";
    options.groups = {"school", "ground floor"};
    options.credentials_file = secret;
    const auto settings = bridge_settings(options, "1.0");
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->broker.client_id, "quelm-hall");
    EXPECT_EQ(settings->broker.url.password, "hunter2");
    EXPECT_EQ(settings->broker.url.shown(), "mqtts://hall:***@broker.example:8883");
    EXPECT_TRUE(settings->broker.verify_tls);
    EXPECT_EQ(settings->broker.will_topic, "quelm/hall/state");
    EXPECT_EQ(settings->topics.group_play("school"), "quelm/school/play");
    EXPECT_EQ(settings->discovery_prefix, "homeassistant/");
    EXPECT_TRUE(settings->warnings.empty());

    auto with = [&](auto change) {
        MqttOptions changed = options;
        change(changed);
        return bridge_settings(changed, "1.0");
    };
    const auto in_url = with([](MqttOptions& o) {
        o.url = "mqtt://hall:hunter2@broker";
        o.credentials_file.clear();
    });
    ASSERT_TRUE(in_url);
    ASSERT_EQ(in_url->warnings.size(), 1u);
    EXPECT_EQ(in_url->warnings[0].find("hunter2"), std::string::npos);

    const std::pair<std::function<void(MqttOptions&)>, std::string> refused[] = {
        {[](MqttOptions& o) { o.sign = "hall/1"; }, "the sign name has '/'"},
        {[](MqttOptions& o) { o.groups.push_back("all+"); }, "--mqtt-group: the group name 'all+'"},
        {[](MqttOptions& o) { o.prefix = "a//b"; }, "--mqtt-prefix"},
        {[](MqttOptions& o) { o.discovery_prefix = "#"; }, "--mqtt-discovery-prefix"},
        {[](MqttOptions& o) {
             o.url = "mqtt://broker";
             o.ca_file = "/etc/ssl/ca.pem";
         },
         "--mqtt-ca"},
        {[&](MqttOptions& o) {
             ::chmod(secret.c_str(), 0644);
             o.credentials_file = secret;
         },
         "must be 0600"},
    };
    for (const auto& [change, words] : refused) {
        const auto result = with(change);
        ASSERT_FALSE(result) << words;
        EXPECT_NE(result.error().find(words), std::string::npos) << result.error();
        EXPECT_EQ(result.error().find("hunter2"), std::string::npos);
    }
}

TEST(MqttCommandLine, TakesTheOptionsOnlyWithABrokerAndChecksTheirValues) {
    auto read = [](std::vector<std::string> args) {
        const auto given = io::parse_command_line(args, mqtt_option_specs());
        EXPECT_TRUE(given) << given.error();
        return mqtt_options_from(*given);
    };
    const auto none = read({});
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    const auto full = read({"--mqtt", "mqtt://b", "--sign", "hall", "--mqtt-groups", "a,b c",
                            "--mqtt-keepalive", "5", "--no-mqtt-discovery", "--mqtt-prefix", "x"});
    ASSERT_TRUE(full && *full);
    EXPECT_EQ((*full)->groups, (std::vector<std::string>{"a", "b c"}));
    EXPECT_EQ((*full)->keepalive_s, 5);
    EXPECT_FALSE((*full)->discovery);
    EXPECT_EQ((*full)->prefix, "x");
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--mqtt-ca", "ca.pem"}, "--mqtt-ca: needs --mqtt URL"},
        {{"--mqtt-insecure"}, "--mqtt-insecure: needs --mqtt URL"},
        {{"--mqtt", "mqtt://b", "--mqtt-keepalive", "4"}, "from 5 to 3600"},
        {{"--mqtt", "mqtt://b", "--mqtt-keepalive", "1e3"}, "from 5 to 3600"},
        {{"--mqtt", "mqtt://b", "--mqtt-groups", "a,"}, "a group name is empty"},
    };
    for (const auto& [args, words] : refused) {
        const auto options = read(args);
        ASSERT_FALSE(options) << words;
        EXPECT_NE(options.error().find(words), std::string::npos) << options.error();
    }
}

}  // namespace
