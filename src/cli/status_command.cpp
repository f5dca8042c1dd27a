/*
 * Fetches vxd's agent list over HTTP, prints it as a fixed-width table and turns the outcome into
 * vxctl's exit status. run_status checks the URL, asks for PREFIX/api/v1/agents and hands the
 * parsed JSON to FormatStatus, which writes a header, a line when the last config reload failed,
 * one row per agent and, under a held or failing agent, why. The health flag FormatStatus sets
 * picks between exit 0 and 3.
 */
#include "cli/status_command.h"

#include <httplib.h>

#include <cstdio>

#include "cli/exit_status.h"
#include "cli/status_url.h"
#include "cli/text_escape.h"

namespace {

constexpr const char* kDefaultUrl = "http://127.0.0.1:9731";

constexpr const char* kStatusExitHelp =
    "Exit status:\n"
    "  0  every agent polls, starts, or is stopped by choice\n"
    "  1  usage\n"
    "  2  no answer from vxd at the URL\n"
    "  3  an agent fails (its polls, its retrieval or its session), or vxd's answer could not be read\n";

// "2026-12-12T23:50:43+00:00" -> "2026-12-12 23:50:43".
std::string short_time(const nlohmann::json& iso) {
    // Null or missing times show as "-"; a string shorter than 19 characters is returned
    // unchanged.
    if (!iso.is_string()) return "-";
    std::string t = iso.get<std::string>();
    if (t.size() >= 19) {
        t = t.substr(0, 19);
        t[10] = ' ';
    }
    return t;
}

// A cut text is exactly `width` characters, its last one "~": cut("abcdefgh", 5) is "abcd~".
std::string cut(const std::string& text, size_t width) {
    return text.size() <= width ? text : text.substr(0, width - 1) + "~";
}

// The busiest participating segment of a sample: "Eth-A 53.3%".
std::string busiest(const nlohmann::json& sample) {
    if (!sample.is_object() || !sample.contains("segments")) return "-";
    const nlohmann::json* top = nullptr;
    // Only a strictly higher load replaces the top, so among equal loads the first segment wins; a
    // missing load counts as 0.
    for (const auto& s : sample["segments"])
        if (!top || s.value("load", 0.0) > top->value("load", 0.0)) top = &s;
    // An empty segments array leaves no top.
    if (!top) return "-";
    char line[96];
    std::snprintf(line, sizeof line, "%s %.1f%%", EscapeText(top->value("name", "")).c_str(), top->value("load", 0.0));
    return line;
}

int run_status(const std::string& url) {
    // URL: http://HOST:PORT with an optional path before /api/v1/agents.
    Status_Url where;
    const std::string refused = ParseStatusUrl(url, &where);
    if (!refused.empty()) {
        std::fprintf(stderr, "vxctl: %s\n", refused.c_str());
        return VX_EXIT_USAGE;
    }
    httplib::Client client(where.host, where.port);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    const httplib::Result r = client.Get(where.prefix + "/api/v1/agents");
    // A transport failure (refused, timed out) is status 2; an HTTP answer that is not 200 is
    // status 3.
    if (!r) {
        std::fprintf(stderr, "vxctl: no answer from vxd at %s (%s)\n", url.c_str(), httplib::to_string(r.error()).c_str());
        return VX_EXIT_NO_ANSWER;
    }
    if (r->status != 200) {
        std::fprintf(stderr, "vxctl: vxd at %s answered HTTP %d\n", url.c_str(), r->status);
        return VX_EXIT_ERROR;
    }
    try {
        bool healthy = true;
        // Both a body that is not JSON and a missing "agents", "polls" or "moves" key (read with
        // at()) throw json exceptions, so each ends as an unreadable answer.
        const std::string text = FormatStatus(nlohmann::json::parse(r->body), url, &healthy);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return healthy ? VX_EXIT_OK : VX_EXIT_ERROR;
    } catch (const nlohmann::json::exception& e) {
        std::fprintf(stderr, "vxctl: the answer of vxd at %s could not be read: %s\n", url.c_str(), e.what());
        return VX_EXIT_ERROR;
    }
}

}  // namespace

std::string FormatStatus(const nlohmann::json& j, const std::string& url, bool* healthy) {
    std::string out;
    char line[512];
    const auto& agents = j.at("agents");
    int failing = 0;
    // An agent without "healthy" counts as healthy.
    for (const auto& a : agents) failing += !a.value("healthy", true);
    std::snprintf(line, sizeof line, "vxd at %s, started %s: %zu agents, %d failing\n", url.c_str(),
                  short_time(j.value("started", nlohmann::json())).c_str(), agents.size(), failing);
    out += line;
    const nlohmann::json config = j.value("config", nlohmann::json::object());
    // A missing config object or "successful" key counts as a successful reload.
    if (!config.value("successful", true)) {
        std::snprintf(line, sizeof line, "Agents.cfg: the last reload failed (%s); the agents run as read %s\n",
                      EscapeText(config.value("error", "")).c_str(), short_time(config.value("last_success", nlohmann::json())).c_str());
        out += line;
    }
    // The header's widths match the row format below, so the columns line up.
    std::snprintf(line, sizeof line, "%-16s %-10s %-7s %5s  %-19s  %-22s %9s %9s\n", "AGENT", "STATE", "MODE", "EVERY",
                  "LAST SAMPLE", "BUSIEST SEGMENT", "POLLS/ERR", "MOVES/ERR");
    out += line;
    for (const auto& a : agents) {
        const nlohmann::json& polls = a.at("polls");
        const nlohmann::json& moves = a.at("moves");
        // Polls that were sampled or too short count as good; failed and not-started ones as bad:
        // sampled 10 and too_short 2 show as 12.
        const uint64_t pollsOk = polls.value("sampled", 0ull) + polls.value("too_short", 0ull);
        const uint64_t pollsBad = polls.value("failed", 0ull) + polls.value("not_started", 0ull);
        const uint64_t movesBad = moves.value("failed", 0ull) + moves.value("not_attempted", 0ull);
        const nlohmann::json sample = a.value("sample", nlohmann::json());
        // The interval is a number followed by "s"; each count pads to 4 columns on both sides of
        // the slash.
        std::snprintf(line, sizeof line, "%-16s %-10s %-7s %4ds  %-19s  %-22s %4llu/%-4llu %4llu/%-4llu\n",
                      cut(EscapeText(a.value("name", "")), 16).c_str(), a.value("state", "").c_str(),
                      a.value("mode", "").c_str(), a.value("interval", 0),
                      sample.is_object() ? short_time(sample.value("time", nlohmann::json())).c_str() : "-",
                      cut(busiest(sample), 22).c_str(), static_cast<unsigned long long>(pollsOk),
                      static_cast<unsigned long long>(pollsBad), static_cast<unsigned long long>(moves.value("performed", 0ull)),
                      static_cast<unsigned long long>(movesBad));
        out += line;
        // Why an agent fails, under it.
        const nlohmann::json failure = a.value("last_failure", nlohmann::json());
        const nlohmann::json heldBy = a.value("held_by", nlohmann::json());
        // A holder is shown whatever the agent's health; a failure text only when the agent is
        // unhealthy.
        if (heldBy.is_string()) {
            std::snprintf(line, sizeof line, "  %s\n", cut(EscapeText(heldBy.get<std::string>()), 160).c_str());
            out += line;
        } else if (!a.value("healthy", true) && failure.is_object()) {
            std::snprintf(line, sizeof line, "  %s\n", cut(EscapeText(failure.value("text", "")), 100).c_str());
            out += line;
        }
    }
    *healthy = failing == 0;
    return out;
}

void add_status_command(CLI::App& app, int* exit_status) {
    // Static, so the string the option writes into still exists when the callback runs after
    // parsing.
    static std::string url = kDefaultUrl;
    CLI::App* status = app.add_subcommand("status", "a one-screen summary of every agent a running vxd balances");
    status->add_option("--url", url, std::string("where vxd listens (default ") + kDefaultUrl + ")");
    status->footer(kStatusExitHelp);
    status->callback([exit_status] { *exit_status = run_status(url); });
}
