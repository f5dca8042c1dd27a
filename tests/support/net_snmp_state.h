// net-snmp's tools and snmpd as a test's peers, with state and configuration
// of their own: nothing the machine's /var/lib/snmp, /etc/snmp or $HOME/.snmp
// holds (or lacks) changes what they print. On a machine where net-snmp
// never ran, its first run prints "Created directory: /var/lib/snmp/
// cert_indexes" on stderr; here the directory is made beforehand, so no run
// prints it.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <system_error>

// A directory of this test process, made at the first call and removed at
// its end, holding net-snmp's persistent state (cert_indexes made) and no
// configuration.
inline const std::string& NetSnmpStateDir() {
    struct Dir {
        std::string path;
        Dir() {
            char tmpl[] = "/tmp/vx_netsnmp_XXXXXX";
            if (!::mkdtemp(tmpl)) return;
            path = tmpl;
            ::mkdir((path + "/cert_indexes").c_str(), 0700);
        }
        ~Dir() {
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    };
    static const Dir dir;
    return dir.path;
}

// The variables to put before a tool's name in a shell command: no MIB
// files (numeric identifiers need none), and the state, configuration and
// home directory above.
inline std::string NetSnmpEnv() {
    const std::string d = "'" + NetSnmpStateDir() + "'";
    return "MIBS= SNMP_PERSISTENT_DIR=" + d + " SNMPCONFPATH=" + d + " HOME=" + d + " ";
}
