#!/usr/bin/env bash
# Runs userpool_js_peer.mjs against a frothwick-userpool started on loopback.
#   userpool_js_peer.sh <frothwick-userpool> <work folder>
# The peer library is installed with npm into the work folder on first use. When npm or node
# is missing or the registry cannot be reached, the test is skipped (exit 77), not failed.
set -uo pipefail
server_bin=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "SKIP: node or npm is not installed; the JavaScript peer test needs both"
  exit 77
fi
if [ ! -d "$work/node_modules/amazon-cognito-identity-js" ]; then
  if ! (cd "$work" && timeout 180 npm install --no-audit --no-fund --loglevel=error --no-save \
        amazon-cognito-identity-js@6 >"$work/npm.log" 2>&1); then
    echo "SKIP: could not install amazon-cognito-identity-js from the npm registry (see $work/npm.log)"
    exit 77
  fi
fi

cat >"$work/identity.json" <<JSON
{"signingKey": "js-peer-$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')",
 "poolId": "us-east-1_JsPeerPool", "clientId": "jspeerclient0123456789abc"}
JSON
# Emptied here, not by the redirection below: that one runs in the child, after this shell may
# already have read the previous run's line.
: >"$work/server.out"
: >"$work/journal.jsonl"
"$server_bin" --settings "$work/identity.json" --journal "$work/journal.jsonl" >"$work/server.out" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null' EXIT
url=""
for _ in $(seq 1 200); do
  url=$(sed -n 's/^listening on \(http:.*\/\)$/\1/p' "$work/server.out")
  [ -n "$url" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$url" ]; then
  echo "FAIL: the stand-in did not start"; cat "$work/server.out"; exit 1
fi

PEER_MODULES="$work/node_modules" POOL_URL="$url" POOL_ID=us-east-1_JsPeerPool \
  CLIENT_ID=jspeerclient0123456789abc node "$here/userpool_js_peer.mjs"
rc=$?
if grep -q "peer-password-1" "$work/journal.jsonl"; then
  echo "FAIL: the journal holds the password"; exit 1
fi
exit $rc
