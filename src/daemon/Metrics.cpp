/*
 * Builds the Prometheus text exposition for /metrics from one FleetSnapshot and the process
 * figures. RenderMetrics goes over the snapshot's agents once per family, writing a HELP/TYPE
 * header and then that family's samples through CExposition, which appends everything to a single
 * buffer. Label values pass through label() and EscapeLabelValue, which first replaces bytes that
 * are not UTF-8 and then escapes. Fixed labels (poll and move results, states, modes, histogram
 * bounds) are built once and reused on every scrape. Per-port families are written only when
 * portMetrics is set.
 */
#include "daemon/Metrics.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "frontend/text_escape.h"
#include "model/records.h"
#include "model/version.h"

// Copies the text, replacing invalid bytes. A length of 0 from Utf8SequenceLength rejects only the
// byte at i, so each bad byte becomes its own U+FFFD: "a\xFFb" comes out as five bytes, 'a', the
// three bytes of U+FFFD, 'b'.
std::string ValidUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t code = 0;
        // Bytes below 0x80 are whole characters, which skips the sequence check for plain ASCII.
        const size_t len = static_cast<unsigned char>(text[i]) < 0x80 ? 1 : Utf8SequenceLength(text, i, &code);
        if (len == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD in place of each octet that is not UTF-8
            ++i;
            continue;
        }
        out.append(text, i, len);
        i += len;
    }
    return out;
}

// The exposition format escapes only backslash, double quote and newline in label values.
// Validating first means every byte of a multi-byte character is at least 0x80 and can never match
// these cases. Example: a"b\c becomes a\"b\\c.
std::string EscapeLabelValue(const std::string& value) {
    const std::string valid = ValidUtf8(value);
    std::string out;
    out.reserve(valid.size());
    for (char c : valid) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

std::string FormatMetricValue(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    // The shortest text that reads back as exactly this double: a load
    // recorded as a float comes back as that float.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

namespace {

// Writes the exposition straight into one buffer: a scrape of a thousand
// agents is tens of thousands of series, and a string made per label or per
// value cost four times the rest.
class CExposition {
public:
    // One MiB up front, so a large scrape seldom regrows the buffer.
    CExposition() { itsText.reserve(1 << 20); }
    // Writes "# HELP name help" and "# TYPE name type" lines. The help text is not escaped; every
    // caller passes a fixed literal.
    void Family(const char* name, const char* type, const char* help) {
        itsText += "# HELP ";
        itsText += name;
        itsText += ' ';
        itsText += help;
        itsText += "\n# TYPE ";
        itsText += name;
        itsText += ' ';
        itsText += type;
        itsText += '\n';
    }
    // One sample: `name`, the labels as written (`labels`, already
    // escaped; "" none) and `more`, then the value.
    void Sample(std::string_view name, std::string_view labels, std::string_view more, double value) {
        Begin(name, labels, more);
        Value(value);
        itsText += '\n';
    }
    // The same sample with no extra label part.
    void Sample(std::string_view name, std::string_view labels, double value) { Sample(name, labels, {}, value); }
    // A load or threshold recorded in percent, as a ratio: the float the
    // percent was recorded as, divided by 100 in float, written with the
    // digits a float needs (0.349011, not 0.34901092529296873).
    void Ratio(std::string_view name, std::string_view labels, std::string_view more, float percent) {
        const float ratio = percent / 100.0f;
        // NaN and infinity fall back to Sample, which writes them as "NaN", "+Inf" or "-Inf".
        if (std::isnan(ratio) || std::isinf(ratio)) {
            Sample(name, labels, more, ratio);
            return;
        }
        Begin(name, labels, more);
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, ratio);
        itsText.append(buf, r.ptr);
        itsText += '\n';
    }
    std::string Take() { return std::move(itsText); }

private:
    // The name and the labels, up to the value.
    void Begin(std::string_view name, std::string_view labels, std::string_view more) {
        itsText += name;
        if (!labels.empty() || !more.empty()) {
            itsText += '{';
            itsText += labels;
            if (!labels.empty() && !more.empty()) itsText += ',';
            itsText += more;
            itsText += '}';
        }
        itsText += ' ';
    }
    // Finite values take the shortest text that reads back as the same double, so 2.0 prints as
    // "2".
    void Value(double value) {
        if (std::isnan(value) || std::isinf(value)) {
            itsText += FormatMetricValue(value);
            return;
        }
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, value);
        itsText.append(buf, r.ptr);
    }
    std::string itsText;
};

// `name="value"`, the value escaped.
std::string label(const char* name, const std::string& value) {
    std::string out = name;
    out += "=\"";
    out += EscapeLabelValue(value);
    out += '"';
    return out;
}

// `name="n"`.
std::string label(const char* name, int64_t n) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, n);
    std::string out = name;
    out += "=\"";
    out.append(buf, r.ptr);
    out += '"';
    return out;
}

// The enumerations' labels as written, made once.
struct ResultLabels {
    std::array<std::string, kPollResultLabels.size()> polls;
    std::array<std::string, kMoveResultLabels.size()> moves;
    std::array<std::string, kSessionStates.size()> states;
    std::array<std::string, kSessionModes.size()> modes;
};
// Filled by a lambda during static initialisation, before any scrape runs.
const ResultLabels kResultLabels = [] {
    ResultLabels r;
    for (size_t i = 0; i < r.polls.size(); ++i) r.polls[i] = label("result", kPollResultLabels[i]);
    for (size_t i = 0; i < r.moves.size(); ++i) r.moves[i] = label("result", kMoveResultLabels[i]);
    for (size_t i = 0; i < r.states.size(); ++i) r.states[i] = label("state", kSessionStates[i]);
    for (size_t i = 0; i < r.modes.size(); ++i) r.modes[i] = label("mode", kSessionModes[i]);
    return r;
}();

// The `_bucket`, `_sum` and `_count` series of one histogram.
void histogram(CExposition& m, const std::string& name, std::string_view labels, const DurationHistogram& h) {
    static const std::array<std::string, DurationHistogram::kBounds.size()> kLe = [] {
        std::array<std::string, DurationHistogram::kBounds.size()> le;
        for (size_t i = 0; i < le.size(); ++i) le[i] = "le=\"" + FormatMetricValue(DurationHistogram::kBounds[i]) + '"';
        return le;
    }();
    const std::string bucket = name + "_bucket";
    for (size_t i = 0; i < h.kBounds.size(); ++i) m.Sample(bucket, labels, kLe[i], double(h.buckets[i]));
    // The +Inf bucket is the total count of observations.
    m.Sample(bucket, labels, "le=\"+Inf\"", double(h.count));
    m.Sample(name + "_sum", labels, h.sum);
    m.Sample(name + "_count", labels, double(h.count));
}

}  // namespace

// Every family's header is written even when no agent has a sample, in which case that family has
// no samples. Agents without a sample are left out of the segment, threshold and port families,
// but every agent appears in the timestamp, interval, counter, histogram, backlog and session
// families.
std::string RenderMetrics(const FleetSnapshot& fleet, const ProcessStats& process, bool portMetrics) {
    CExposition m;
    const auto& agents = fleet.agents;
    // Each agent's label, escaped once per scrape rather than once per series.
    std::vector<std::string> agentLabel;
    agentLabel.reserve(agents.size());
    for (const auto& a : agents) agentLabel.push_back(label("agent", a->name));

    m.Family("veltrax_segment_utilization_ratio", "gauge",
             "Utilisation of each participating backplane segment in the agent's newest sample (0 to 1).");
    // An agent whose sample is null writes no segment series.
    for (size_t i = 0; i < agents.size(); ++i)
        if (const auto& s = agents[i]->sample)
            for (const SegmentLoad& g : s->segments)
                m.Ratio("veltrax_segment_utilization_ratio", agentLabel[i], label("segment", g.segment), g.load);
    m.Family("veltrax_segment_info", "gauge",
             "Each participating segment of the agent's newest sample, with its name; always 1 (join on agent and "
             "segment).");
    for (size_t i = 0; i < agents.size(); ++i)
        if (const auto& s = agents[i]->sample)
            for (const SegmentLoad& g : s->segments)
                m.Sample("veltrax_segment_info", agentLabel[i],
                         label("segment", g.segment) + ',' + label("segment_name", g.name), 1);

    m.Family("veltrax_segment_utilization_threshold_ratio", "gauge",
             "The agent's segment utilisation thresholds (0 to 1): a segment above high gives ports away, one below "
             "low takes them.");
    for (size_t i = 0; i < agents.size(); ++i) {
        const auto& s = agents[i]->sample;
        if (!s) continue;
        // Fixed label text, written as is without escaping.
        m.Ratio("veltrax_segment_utilization_threshold_ratio", agentLabel[i], "threshold=\"high\"", s->segmentHigh);
        m.Ratio("veltrax_segment_utilization_threshold_ratio", agentLabel[i], "threshold=\"low\"", s->segmentLow);
    }

    if (portMetrics) {
        // The slot and port labels of each port, made once for the families below.
        std::vector<std::vector<std::string>> portLabels(agents.size());
        for (size_t i = 0; i < agents.size(); ++i)
            if (const auto& s = agents[i]->sample)
                for (const PortLoad& p : s->ports)
                    portLabels[i].push_back(label("slot", p.slot) + ',' + label("port", p.port));
        m.Family("veltrax_port_load_ratio", "gauge",
                 "Load of each participating port in the agent's newest sample, as a share of its segment (0 to 1).");
        for (size_t i = 0; i < agents.size(); ++i)
            if (const auto& s = agents[i]->sample)
                for (size_t k = 0; k < s->ports.size(); ++k)
                    m.Ratio("veltrax_port_load_ratio", agentLabel[i], portLabels[i][k], s->ports[k].load);
        m.Family("veltrax_port_info", "gauge",
                 "Each participating port of the agent's newest sample, with its name; always 1.");
        for (size_t i = 0; i < agents.size(); ++i)
            if (const auto& s = agents[i]->sample)
                for (size_t k = 0; k < s->ports.size(); ++k)
                    m.Sample("veltrax_port_info", agentLabel[i],
                             portLabels[i][k] + ',' + label("port_name", s->ports[k].name), 1);
        m.Family("veltrax_port_segment", "gauge", "The segment each participating port is on in the newest sample.");
        for (size_t i = 0; i < agents.size(); ++i)
            if (const auto& s = agents[i]->sample)
                for (size_t k = 0; k < s->ports.size(); ++k)
                    m.Sample("veltrax_port_segment", agentLabel[i], portLabels[i][k], s->ports[k].segment);
        m.Family("veltrax_port_load_threshold_ratio", "gauge", "The agent's port load thresholds (0 to 1).");
        for (size_t i = 0; i < agents.size(); ++i) {
            const auto& s = agents[i]->sample;
            if (!s) continue;
            m.Ratio("veltrax_port_load_threshold_ratio", agentLabel[i], "threshold=\"high\"", s->portHigh);
            m.Ratio("veltrax_port_load_threshold_ratio", agentLabel[i], "threshold=\"low\"", s->portLow);
        }
    }

    m.Family("veltrax_last_sample_timestamp_seconds", "gauge",
             "When the agent's newest sample was taken, in seconds since the epoch; before the session's first, the "
             "newest in its data files when vxd started; 0 when there is none.");
    for (size_t i = 0; i < agents.size(); ++i)
        m.Sample("veltrax_last_sample_timestamp_seconds", agentLabel[i], double(agents[i]->lastSampleTime));
    // The scheduler counts the interval in idle seconds and polls on the
    // next one: an agent polled "every 1 s" is polled every 2 s. A rule
    // such as "not polled for 3 intervals" needs the real period, or it
    // fires between two polls that came on time.
    m.Family("veltrax_poll_interval_seconds", "gauge",
             "Seconds from one poll of the agent to the next: its polling interval of idle seconds, plus the "
             "second it polls on.");
    for (size_t i = 0; i < agents.size(); ++i)
        m.Sample("veltrax_poll_interval_seconds", agentLabel[i], double(agents[i]->interval) + 1);

    m.Family("veltrax_polls_total", "counter", "Polls of the agent by outcome.");
    // polls[k] is labelled by kResultLabels.polls[k], so an agent's polls array must not be longer
    // than kPollResultLabels; moves below keep the same rule.
    for (size_t i = 0; i < agents.size(); ++i)
        for (size_t k = 0; k < agents[i]->polls.size(); ++k)
            m.Sample("veltrax_polls_total", agentLabel[i], kResultLabels.polls[k], double(agents[i]->polls[k]));

    m.Family("veltrax_moves_total", "counter", "Port moves of the agent by outcome.");
    for (size_t i = 0; i < agents.size(); ++i)
        for (size_t k = 0; k < agents[i]->moves.size(); ++k)
            m.Sample("veltrax_moves_total", agentLabel[i], kResultLabels.moves[k], double(agents[i]->moves[k]));

    m.Family("veltrax_poll_duration_seconds", "histogram",
             "How long each poll of the agent took, failed ones (which wait out their time-outs) included.");
    // Each agent's histogram carries its agent label before `le`, e.g.
    // `veltrax_poll_duration_seconds_bucket{agent="x",le="..."}`.
    for (size_t i = 0; i < agents.size(); ++i)
        histogram(m, "veltrax_poll_duration_seconds", agentLabel[i], agents[i]->pollSeconds);

    m.Family("veltrax_snmp_requests_total", "counter", "SNMP requests sent to the agent's hub, first tries only.");
    for (size_t i = 0; i < agents.size(); ++i)
        m.Sample("veltrax_snmp_requests_total", agentLabel[i], double(agents[i]->snmpRequests));
    m.Family("veltrax_snmp_retries_total", "counter", "SNMP requests sent again after a time-out.");
    for (size_t i = 0; i < agents.size(); ++i)
        m.Sample("veltrax_snmp_retries_total", agentLabel[i], double(agents[i]->snmpRetries));
    m.Family("veltrax_snmp_timeouts_total", "counter", "SNMP tries that got no answer in time.");
    for (size_t i = 0; i < agents.size(); ++i)
        m.Sample("veltrax_snmp_timeouts_total", agentLabel[i], double(agents[i]->snmpTimeouts));

    m.Family("veltrax_unwritten_samples", "gauge",
             "Samples recorded but still waiting in memory for the data file (the disk refused them).");
    for (size_t i = 0; i < agents.size(); ++i)
        m.Sample("veltrax_unwritten_samples", agentLabel[i], double(agents[i]->unwritten));
    m.Family("veltrax_unwritten_bytes", "gauge",
             "Memory those samples hold; the agents share the budget of --backlog-kb equally.");
    for (size_t i = 0; i < agents.size(); ++i)
        m.Sample("veltrax_unwritten_bytes", agentLabel[i], double(agents[i]->unwritten) * sizeof(Load_Data));

    m.Family("veltrax_session_info", "gauge", "Each agent's session, with the address of its hub; always 1.");
    for (size_t i = 0; i < agents.size(); ++i)
        m.Sample("veltrax_session_info", agentLabel[i], label("address", agents[i]->address), 1);
    m.Family("veltrax_session_state", "gauge", "1 for the state the agent's session is in, 0 for every other.");
    // The state string is compared with each known state, so it gets 1 and the rest 0. A state
    // matching none of kSessionStates leaves every series at 0.
    for (size_t i = 0; i < agents.size(); ++i)
        for (size_t k = 0; k < kSessionStates.size(); ++k)
            m.Sample("veltrax_session_state", agentLabel[i], kResultLabels.states[k],
                     agents[i]->state == kSessionStates[k] ? 1 : 0);
    m.Family("veltrax_session_mode", "gauge", "1 for the mode the agent's session runs in, 0 for every other.");
    for (size_t i = 0; i < agents.size(); ++i)
        for (size_t k = 0; k < kSessionModes.size(); ++k)
            m.Sample("veltrax_session_mode", agentLabel[i], kResultLabels.modes[k],
                     agents[i]->mode == kSessionModes[k] ? 1 : 0);
    m.Family("veltrax_session_up", "gauge",
             "1 while the agent's session polls (a sample since it started, no failure since); 0 otherwise.");
    for (size_t i = 0; i < agents.size(); ++i) m.Sample("veltrax_session_up", agentLabel[i], agents[i]->up ? 1 : 0);

    m.Family("veltrax_config_last_reload_successful", "gauge",
             "1 when the last reading of Agents.cfg succeeded; 0 when it failed and the previous agents run on.");
    // No labels, so the line is just the name and the value.
    m.Sample("veltrax_config_last_reload_successful", {}, fleet.lastReloadOk ? 1 : 0);
    m.Family("veltrax_config_last_reload_success_timestamp_seconds", "gauge",
             "When Agents.cfg was last read successfully, in seconds since the epoch.");
    m.Sample("veltrax_config_last_reload_success_timestamp_seconds", {}, double(fleet.lastReloadTime));
    m.Family("veltrax_config_reloads_total", "counter", "Reloads of Agents.cfg (SIGHUP) by outcome.");
    // Both outcomes are always written, zero counts included, so each series exists from the first
    // scrape.
    m.Sample("veltrax_config_reloads_total", "result=\"success\"", double(fleet.reloadsOk));
    m.Sample("veltrax_config_reloads_total", "result=\"failure\"", double(fleet.reloadsFailed));

    // Scheduler figures are fleet-wide and carry no agent label.
    const SchedulerStats& sch = fleet.scheduling;
    m.Family("veltrax_workers_running", "gauge", "Session workers (retrievals, polls, moves) running at the last look.");
    m.Sample("veltrax_workers_running", {}, double(sch.running));
    m.Family("veltrax_workers_limit", "gauge", "The most session workers that run at once; others wait for one to end.");
    m.Sample("veltrax_workers_limit", {}, double(sch.limit));
    m.Family("veltrax_scheduled_polls_total", "counter",
             "Automatic polls that fell due, by what became of each: started in the tick it fell due in "
             "(immediate), started once a worker was free (waited), or dropped while waiting (the session ended "
             "or changed).");
    m.Sample("veltrax_scheduled_polls_total", "result=\"immediate\"", double(sch.pollsImmediate));
    m.Sample("veltrax_scheduled_polls_total", "result=\"waited\"", double(sch.pollsWaited));
    m.Sample("veltrax_scheduled_polls_total", "result=\"dropped\"", double(sch.pollsDropped));
    m.Family("veltrax_retrievals_held_total", "counter", "Session starts and retrievals that waited for a free worker.");
    m.Sample("veltrax_retrievals_held_total", {}, double(sch.startsHeld));
    m.Family("veltrax_poll_start_lateness_seconds", "histogram",
             "How long after the tick it fell due in each automatic poll started.");
    // Without labels the buckets come out as `name_bucket{le="..."}`.
    histogram(m, "veltrax_poll_start_lateness_seconds", {}, sch.pollLate);
    m.Family("veltrax_scheduler_tick_lateness_seconds", "histogram",
             "How long after it was due each one-second scheduler tick ran.");
    histogram(m, "veltrax_scheduler_tick_lateness_seconds", {}, sch.tickLate);

    m.Family("veltrax_build_info", "gauge", "The version of vxd; always 1.");
    // The version goes through label(), escaped like any other value.
    m.Sample("veltrax_build_info", label("version", kProductVersion), 1);

    // These use the standard process_* names and meanings of the Prometheus client libraries.
    m.Family("process_cpu_seconds_total", "counter", "User and system CPU time spent in seconds.");
    m.Sample("process_cpu_seconds_total", {}, process.cpuSeconds);
    m.Family("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
    m.Sample("process_resident_memory_bytes", {}, double(process.residentBytes));
    m.Family("process_virtual_memory_bytes", "gauge", "Virtual memory size in bytes.");
    m.Sample("process_virtual_memory_bytes", {}, double(process.virtualBytes));
    m.Family("process_open_fds", "gauge", "Number of open file descriptors.");
    m.Sample("process_open_fds", {}, double(process.openFds));
    m.Family("process_max_fds", "gauge", "Maximum number of open file descriptors.");
    m.Sample("process_max_fds", {}, double(process.maxFds));
    m.Family("process_threads", "gauge", "Number of threads of the process.");
    m.Sample("process_threads", {}, double(process.threads));
    m.Family("process_start_time_seconds", "gauge", "Start time of the process since the epoch in seconds.");
    // The start time comes from the fleet snapshot, not from ProcessStats.
    m.Sample("process_start_time_seconds", {}, double(fleet.startTime));
    // Moves the buffer out; the local CExposition is discarded afterwards.
    return m.Take();
}
