#include "daemon/Metrics.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "frontend/text_escape.h"
#include "model/records.h"
#include "model/version.h"

std::string ValidUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        uint32_t code = 0;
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

// Writes one family: its HELP and TYPE lines, then its samples.
class CExposition {
public:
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
    // `labels`: name/value pairs, values unescaped.
    void Sample(const std::string& name, std::initializer_list<std::pair<const char*, std::string>> labels,
                double value) {
        itsText += name;
        if (labels.size() > 0) {
            itsText += '{';
            bool first = true;
            for (const auto& [label, v] : labels) {
                if (!first) itsText += ',';
                first = false;
                itsText += label;
                itsText += "=\"";
                itsText += EscapeLabelValue(v);
                itsText += '"';
            }
            itsText += '}';
        }
        itsText += ' ';
        itsText += FormatMetricValue(value);
        itsText += '\n';
    }
    std::string Take() { return std::move(itsText); }

private:
    std::string itsText;
};

std::string bound_text(double b) { return FormatMetricValue(b); }

}  // namespace

std::string RenderMetrics(const FleetSnapshot& fleet, const ProcessStats& process, bool portMetrics) {
    CExposition m;
    const auto& agents = fleet.agents;

    m.Family("veltrax_segment_utilization_percent", "gauge",
             "Utilisation of each participating backplane segment in the agent's newest sample, in percent.");
    for (const auto& a : agents)
        if (a->sample)
            for (const SegmentLoad& s : a->sample->segments)
                m.Sample("veltrax_segment_utilization_percent",
                         {{"agent", a->name}, {"segment", std::to_string(s.segment)}, {"segment_name", s.name}},
                         s.load);

    m.Family("veltrax_segment_utilization_threshold_percent", "gauge",
             "The agent's segment utilisation thresholds, in percent: a segment above high gives ports away, one "
             "below low takes them.");
    for (const auto& a : agents) {
        if (!a->sample) continue;
        m.Sample("veltrax_segment_utilization_threshold_percent", {{"agent", a->name}, {"threshold", "high"}},
                 a->sample->segmentHigh);
        m.Sample("veltrax_segment_utilization_threshold_percent", {{"agent", a->name}, {"threshold", "low"}},
                 a->sample->segmentLow);
    }

    if (portMetrics) {
        m.Family("veltrax_port_load_percent", "gauge",
                 "Load of each participating port in the agent's newest sample, in percent of its segment.");
        for (const auto& a : agents)
            if (a->sample)
                for (const PortLoad& p : a->sample->ports)
                    m.Sample("veltrax_port_load_percent",
                             {{"agent", a->name},
                              {"slot", std::to_string(p.slot)},
                              {"port", std::to_string(p.port)},
                              {"port_name", p.name}},
                             p.load);
        m.Family("veltrax_port_segment", "gauge", "The segment each participating port is on in the newest sample.");
        for (const auto& a : agents)
            if (a->sample)
                for (const PortLoad& p : a->sample->ports)
                m.Sample("veltrax_port_segment",
                         {{"agent", a->name}, {"slot", std::to_string(p.slot)}, {"port", std::to_string(p.port)}},
                         p.segment);
        m.Family("veltrax_port_load_threshold_percent", "gauge", "The agent's port load thresholds, in percent.");
        for (const auto& a : agents) {
            if (!a->sample) continue;
            m.Sample("veltrax_port_load_threshold_percent", {{"agent", a->name}, {"threshold", "high"}}, a->sample->portHigh);
            m.Sample("veltrax_port_load_threshold_percent", {{"agent", a->name}, {"threshold", "low"}}, a->sample->portLow);
        }
    }

    m.Family("veltrax_last_sample_timestamp_seconds", "gauge",
             "When the agent's newest sample was taken, in seconds since the epoch.");
    for (const auto& a : agents)
        if (a->sample) m.Sample("veltrax_last_sample_timestamp_seconds", {{"agent", a->name}}, double(a->sample->time));

    m.Family("veltrax_polls_total", "counter", "Polls of the agent by outcome.");
    for (const auto& a : agents)
        for (size_t i = 0; i < a->polls.size(); ++i)
            m.Sample("veltrax_polls_total", {{"agent", a->name}, {"result", kPollResultLabels[i]}}, double(a->polls[i]));

    m.Family("veltrax_moves_total", "counter", "Port moves of the agent by outcome.");
    for (const auto& a : agents)
        for (size_t i = 0; i < a->moves.size(); ++i)
            m.Sample("veltrax_moves_total", {{"agent", a->name}, {"result", kMoveResultLabels[i]}}, double(a->moves[i]));

    m.Family("veltrax_poll_duration_seconds", "histogram", "How long each reading of the agent's counters took.");
    for (const auto& a : agents) {
        const DurationHistogram& h = a->pollSeconds;
        for (size_t i = 0; i < h.kBounds.size(); ++i)
            m.Sample("veltrax_poll_duration_seconds_bucket", {{"agent", a->name}, {"le", bound_text(h.kBounds[i])}},
                     double(h.buckets[i]));
        m.Sample("veltrax_poll_duration_seconds_bucket", {{"agent", a->name}, {"le", "+Inf"}}, double(h.count));
        m.Sample("veltrax_poll_duration_seconds_sum", {{"agent", a->name}}, h.sum);
        m.Sample("veltrax_poll_duration_seconds_count", {{"agent", a->name}}, double(h.count));
    }

    m.Family("veltrax_snmp_requests_total", "counter", "SNMP requests sent to the agent's hub, first tries only.");
    for (const auto& a : agents) m.Sample("veltrax_snmp_requests_total", {{"agent", a->name}}, double(a->snmpRequests));
    m.Family("veltrax_snmp_retries_total", "counter", "SNMP requests sent again after a time-out.");
    for (const auto& a : agents) m.Sample("veltrax_snmp_retries_total", {{"agent", a->name}}, double(a->snmpRetries));
    m.Family("veltrax_snmp_timeouts_total", "counter", "SNMP tries that got no answer in time.");
    for (const auto& a : agents) m.Sample("veltrax_snmp_timeouts_total", {{"agent", a->name}}, double(a->snmpTimeouts));

    m.Family("veltrax_unwritten_samples", "gauge",
             "Samples recorded but still waiting in memory for the data file (the disk refused them).");
    for (const auto& a : agents) m.Sample("veltrax_unwritten_samples", {{"agent", a->name}}, double(a->unwritten));
    m.Family("veltrax_unwritten_bytes", "gauge",
             "Memory those samples hold; the agents share the budget of --backlog-kb equally.");
    for (const auto& a : agents)
        m.Sample("veltrax_unwritten_bytes", {{"agent", a->name}}, double(a->unwritten) * sizeof(Load_Data));

    m.Family("veltrax_session_info", "gauge",
             "Each agent's session: its address, the mode it runs in and its state (starting, polling, failing, "
             "retrieving, down, stopped, invalid, stopping).");
    for (const auto& a : agents)
        m.Sample("veltrax_session_info",
                 {{"agent", a->name}, {"address", a->address}, {"mode", a->mode}, {"state", a->state}}, 1);
    m.Family("veltrax_session_up", "gauge",
             "1 while the agent's session polls, starts or is stopped by choice; 0 while it fails.");
    for (const auto& a : agents) m.Sample("veltrax_session_up", {{"agent", a->name}}, a->healthy ? 1 : 0);

    m.Family("veltrax_config_last_reload_successful", "gauge",
             "1 when the last reading of Agents.cfg succeeded; 0 when it failed and the previous agents run on.");
    m.Sample("veltrax_config_last_reload_successful", {}, fleet.lastReloadOk ? 1 : 0);
    m.Family("veltrax_config_last_reload_success_timestamp_seconds", "gauge",
             "When Agents.cfg was last read successfully, in seconds since the epoch.");
    m.Sample("veltrax_config_last_reload_success_timestamp_seconds", {}, double(fleet.lastReloadTime));
    m.Family("veltrax_config_reloads_total", "counter", "Reloads of Agents.cfg (SIGHUP) by outcome.");
    m.Sample("veltrax_config_reloads_total", {{"result", "success"}}, double(fleet.reloadsOk));
    m.Sample("veltrax_config_reloads_total", {{"result", "failure"}}, double(fleet.reloadsFailed));

    const SchedulerStats& sch = fleet.scheduling;
    m.Family("veltrax_workers_running", "gauge", "Session workers (retrievals, polls, moves) running at the last look.");
    m.Sample("veltrax_workers_running", {}, double(sch.running));
    m.Family("veltrax_workers_limit", "gauge", "The most session workers that run at once; others wait for one to end.");
    m.Sample("veltrax_workers_limit", {}, double(sch.limit));
    m.Family("veltrax_scheduled_polls_total", "counter",
             "Automatic polls by what became of them: due, started, held (waited for a free worker first).");
    m.Sample("veltrax_scheduled_polls_total", {{"result", "due"}}, double(sch.pollsDue));
    m.Sample("veltrax_scheduled_polls_total", {{"result", "started"}}, double(sch.pollsStarted));
    m.Sample("veltrax_scheduled_polls_total", {{"result", "held"}}, double(sch.pollsHeld));
    m.Family("veltrax_retrievals_held_total", "counter", "Session starts and retrievals that waited for a free worker.");
    m.Sample("veltrax_retrievals_held_total", {}, double(sch.startsHeld));
    m.Family("veltrax_poll_start_lateness_max_seconds", "gauge",
             "The latest start of a due poll after the tick it fell due at was due, since vxd started.");
    m.Sample("veltrax_poll_start_lateness_max_seconds", {}, double(sch.pollLateMaxMs) / 1000.0);
    m.Family("veltrax_scheduler_tick_lateness_max_seconds", "gauge",
             "The latest one-second scheduler tick after it was due, since vxd started.");
    m.Sample("veltrax_scheduler_tick_lateness_max_seconds", {}, double(sch.tickLateMaxMs) / 1000.0);
    m.Family("veltrax_scheduler_ticks_total", "counter", "One-second scheduler ticks run.");
    m.Sample("veltrax_scheduler_ticks_total", {}, double(sch.ticks));

    m.Family("veltrax_build_info", "gauge", "The version of vxd.");
    m.Sample("veltrax_build_info", {{"version", kProductVersion}}, 1);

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
    m.Sample("process_start_time_seconds", {}, double(fleet.startTime));
    return m.Take();
}
