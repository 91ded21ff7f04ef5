#!/usr/bin/env bash
# ansible-lint on the folder ansible/ (the role, the example playbook and
# inventory) with its own settings (ansible/.ansible-lint: the production
# profile, offline); fails on any finding. ansible-lint's and Ansible's
# caches go to a folder of this run's own, removed afterwards.
#
#   lint.sh ANSIBLE_FOLDER
set -euo pipefail
folder=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zun-ansible-lint-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$folder"
HOME="$scratch" XDG_CACHE_HOME="$scratch/cache" ANSIBLE_HOME="$scratch/ansible" \
  ANSIBLE_LOCAL_TEMP="$scratch/ansible/tmp" ansible-lint --nocolor --strict
