#!/bin/sh
# Validates the LV2 bundle's description against the LV2 schemas of Debian's lv2-dev; fails on any
# error sord_validate reports.
set -eu
bundle=$1
schemas=$(dpkg -L lv2-dev | grep '^/usr/lib/lv2/.*\.ttl$' | sort)
# shellcheck disable=SC2086
report=$(sord_validate $schemas "$bundle"/*.ttl 2>&1) || true
echo "$report" | tail -n 20
echo "$report" | grep -q '^Found 0 errors' && ! echo "$report" | grep -q '^error'
