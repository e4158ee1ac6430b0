#!/usr/bin/env bash
# Keeps the floors honest: each folder includes only its own headers and those of the
# floors below it (data < support < catalogue, net < feature_list < engine < client,
# update < app). app/, cli/, demo/, bench/ and tests/ sit on top and may include anything.
# Prints every include that points up and exits 1 when there is one.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
declare -A allowed=(
  [support]="support data"
  [catalogue]="catalogue support data"
  [net]="net support data"
  [feature_list]="feature_list catalogue support data"
  [engine]="engine feature_list catalogue support data"
  [client]="client engine feature_list catalogue support data"
  [update]="update engine feature_list catalogue net support data"
)
bad=0
for folder in "${!allowed[@]}"; do
  while IFS=: read -r file line target; do
    case " ${allowed[$folder]} " in *" ${target%%/*} "*) continue ;; esac
    echo "[layout] $file:$line includes \"$target\", a floor above $folder/"
    bad=1
  done < <(grep -rnoE '^#include "[a-z_]+/[^"]+"' --include='*.h' --include='*.cpp' "$folder" |
           sed -E 's/#include "([^"]+)"/\1/')
done
[ "$bad" = 0 ] && echo "[layout] every include points down"
exit "$bad"
