#!/usr/bin/env bash
# The bash completion of vxctl, as bash-completion loads it: each case types
# a command line, presses Tab and checks what is offered.
# Usage: completion_test.sh COMPLETION_FILE VXCTL
set -uo pipefail
file=$1
vxctl=$2

# bash-completion's own helpers when present, as on an installed system.
[ -f /usr/share/bash-completion/bash_completion ] && source /usr/share/bash-completion/bash_completion
source "$file"
if ! complete -p vxctl >/dev/null 2>&1; then
    echo "FAIL: complete -p vxctl: no completion registered"
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
# Agents.cfg with two agents of the simulated hub; one name with a blank.
"$vxctl" agents add demo --ip 1.1.1.1 --all >/dev/null
"$vxctl" agents add "lab two" --ip 1.1.1.2 >/dev/null
touch "run 1.dat" other.csv "run 1.mov"

# offered LINE: what Tab offers at the end of LINE, one per line.
offered() {
    local line="$vxctl ${1#vxctl }"
    COMP_LINE=$line
    COMP_POINT=${#line}
    # Bash breaks words at ":" and "=" too (COMP_WORDBREAKS).
    local split=${line//:/ : }
    split=${split//=/ = }
    read -ra COMP_WORDS <<<"$split"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _vxctl vxctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

failed=0
check() {
    local line=$1 expected=$2 got
    got=$(offered "$line" | paste -sd' ')
    if [[ $got != "$expected" ]]; then
        echo "FAIL: '$line<Tab>' offered '$got', expected '$expected'"
        failed=1
    fi
}

check "vxctl ba" "balance"
check "vxctl agents " "add add-range edit import list mode remove retrieve show"
check "vxctl agents mode " 'demo lab\ two'
check "vxctl agents mode demo " "active confirm passive stop"
check "vxctl agents mode --all s" "stop"
check "vxctl agents mode --all stop " ""
check "vxctl st" "status"
check "vxctl agents add-" "add-range"
check "vxctl agents add-range lab --c" "--community --count"
check "vxctl agents re" "remove retrieve"
check "vxctl balance " 'demo lab\ two'
check "vxctl balance l" 'lab\ two'
check "vxctl agents show d" "demo"
check "vxctl balance demo --mo" "--mode"
check "vxctl balance demo --mode " "active confirm passive"
check "vxctl balance demo --mode a" "active"
check "vxctl balance demo --interval 5 --j" "--json"
check "vxctl agents add x --ip 1.1.1.3 --al" "--all"
check "vxctl get 127.0.0.1 sysUp" "sysUpTime"
check "vxctl walk -c public 127.0.0.1 ifTa" "ifTable"
check "vxctl get -v 1 127.0.0.1:16100 chasSlotModD" "chasSlotModDescr"
# Files are offered raw: bash quotes them (-o filenames).
check "vxctl play " "run 1.dat"
check "vxctl moves " "run 1.mov"
check "vxctl agents import o" "other.csv"
check "vxctl set 127.0.0.1 sysContact.0=s:o" ""
check "vxctl --v" "--version"
# The hidden command itself is not offered.
check "vxctl comp" ""

# An agents file that is not one (bytes of another program, a cut record)
# offers no agent and leaves the file as it was.
mkdir foreign && cd foreign || exit 1
head -c 1700 /dev/zero | tr '\0' '\377' >Agents.cfg
cp Agents.cfg before
check "vxctl balance " ""
cmp -s Agents.cfg before || { echo "FAIL: completion changed a foreign Agents.cfg"; failed=1; }
cd ..

[ "$failed" = 0 ] && echo "completion: all cases passed"
exit "$failed"
