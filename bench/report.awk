# Turns the measurements of bench/run.sh into its table and bench/results.json.
#
#   awk -F '\t' -v json=FILE -f report.awk FIGURES RUNS
#
# FIGURES: one figure a line: figure, unit, group, ours side, ours key, peer
#          side, peer key, peer name.
# RUNS:    one measurement a line: group, round, side, key, value. Rounds
#          below 0 are warm-ups and are not counted.
#
# For every figure the paired ratios ours/peer are taken round by round; the
# table gives the medians of both sides, the median of the paired ratios (two
# decimals), their range, and the range of that median: the narrowest pair of
# order statistics of the ratios that holds the true median with at least 95 %
# (distribution-free, from the binomial law; six rounds are the fewest that
# give one; with fewer it is the whole range, its cover said). A figure
# without a single pair says "n/a".

function sort_numbers(a, n,    i, j, t) {
    for (i = 2; i <= n; i++) {
        t = a[i]
        for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]
        a[j + 1] = t
    }
}

function median(a, n,    b, i) {
    if (n == 0) return ""
    for (i = 1; i <= n; i++) b[i] = a[i]
    sort_numbers(b, n)
    return n % 2 ? b[(n + 1) / 2] : (b[n / 2] + b[n / 2 + 1]) / 2
}

function decimals(unit) {
    if (unit == "s") return 3
    if (unit == "MiB") return 1
    return 2
}

# Chance that Binomial(n, 1/2) is at most k.
function binomial_cdf(n, k,    i, c, p) {
    c = 1; p = 0
    for (i = 0; i <= k; i++) {
        p += c
        c = c * (n - i) / (i + 1)
    }
    return p / (2 ^ n)
}

# The range of the median of the n sorted values in a: sets median_lo,
# median_hi and median_cover (the chance that it holds the true median).
function median_range(a, n,    k, best) {
    best = 1
    for (k = 1; 2 * k <= n; k++)
        if (1 - 2 * binomial_cdf(n, k - 1) >= 0.95) best = k
    median_lo = a[best]; median_hi = a[n + 1 - best]
    median_cover = 1 - 2 * binomial_cdf(n, best - 1)
}

function show(v, unit) { return v == "" ? "n/a" : sprintf("%." decimals(unit) "f", v) }

function json_number(v, places) { return v == "" ? "null" : sprintf("%." places "f", v) }

function json_text(s) {
    gsub(/\\/, "\\\\", s)
    gsub(/"/, "\\\"", s)
    return "\"" s "\""
}

FNR == NR {
    nfig++
    fig[nfig] = $1; unit[nfig] = $2; grp[nfig] = $3
    oside[nfig] = $4; okey[nfig] = $5; pside[nfig] = $6; pkey[nfig] = $7; pname[nfig] = $8
    next
}

{
    if ($2 < 0) next
    value[$1 SUBSEP $3 SUBSEP $4 SUBSEP $2] = $5
    if (!(($1 SUBSEP $2) in seen_round)) {
        seen_round[$1 SUBSEP $2] = 1
        nrounds[$1]++
        round_of[$1, nrounds[$1]] = $2
    }
    if (!(($1 SUBSEP $3) in seen_side)) {
        seen_side[$1 SUBSEP $3] = 1
        nsides++
        side_group[nsides] = $1; side_name[nsides] = $3
    }
}

function collect(g, side, key, out,    i, r, n) {
    n = 0
    for (i = 1; i <= nrounds[g]; i++) {
        r = round_of[g, i]
        if ((g SUBSEP side SUBSEP key SUBSEP r) in value) out[++n] = value[g, side, key, r]
    }
    return n
}

END {
    printf "%-36s %-16s %10s %10s %6s %11s %17s  %s\n", "figure", "unit", "ours", "peer", "ratio", "min-max",
           "median's range", "peer"
    print "[" > json
    for (f = 1; f <= nfig; f++) {
        g = grp[f]
        delete ov; delete pv; delete rv
        no = 0; np = 0; nr = 0
        for (i = 1; i <= nrounds[g]; i++) {
            r = round_of[g, i]
            ko = g SUBSEP oside[f] SUBSEP okey[f] SUBSEP r
            kp = g SUBSEP pside[f] SUBSEP pkey[f] SUBSEP r
            have_o = ko in value
            have_p = kp in value
            if (have_o) ov[++no] = value[ko]
            if (have_p) pv[++np] = value[kp]
            if (have_o && have_p && value[kp] != 0) rv[++nr] = value[ko] / value[kp]
        }
        mo = median(ov, no); mp = median(pv, np); mr = median(rv, nr)
        sort_numbers(rv, nr)
        lo = nr ? rv[1] : ""; hi = nr ? rv[nr] : ""
        median_lo = ""; median_hi = ""; median_cover = ""
        if (nr) median_range(rv, nr)
        range = nr ? sprintf("%.2f-%.2f", lo, hi) : "n/a"
        mrange = nr ? sprintf("%.2f-%.2f (%d %%)", median_lo, median_hi, int(100 * median_cover)) : "n/a"
        printf "%-36s %-16s %10s %10s %6s %11s %17s  %s\n", fig[f], unit[f], show(mo, unit[f]), show(mp, unit[f]),
               nr ? sprintf("%.2f", mr) : "n/a", range, mrange, pname[f]
        places = decimals(unit[f]) + 2
        printf "  {\"figure\": %s, \"unit\": %s, \"ours\": %s, \"peer\": %s, \"peer_name\": %s, \"ratio\": %s, " \
               "\"ratio_min\": %s, \"ratio_max\": %s, \"median_min\": %s, \"median_max\": %s, " \
               "\"median_cover\": %s, \"rounds\": %d}%s\n",
               json_text(fig[f]), json_text(unit[f]), json_number(mo, places), json_number(mp, places),
               json_text(pname[f]), json_number(mr, 4), json_number(lo, 4), json_number(hi, 4),
               json_number(median_lo, 4), json_number(median_hi, 4), json_number(median_cover, 3), nr,
               (f < nfig ? "," : "") > json
    }
    print "]" > json

    # Where each side's time went: its wall time, its own processor time and
    # the server's processor time during the run (medians).
    printf "\n%-10s %-12s %10s %12s %12s\n", "group", "side", "wall s", "client cpu s", "server cpu s"
    for (s = 1; s <= nsides; s++) {
        g = side_group[s]; sd = side_name[s]
        delete a; delete b; delete c; delete d
        nw = collect(g, sd, "wall_s", a)
        nu = collect(g, sd, "user_s", b)
        ns = collect(g, sd, "sys_s", c)
        nc = collect(g, sd, "server_cpu_s", d)
        if (nw == 0) continue
        for (i = 1; i <= nu && i <= ns; i++) b[i] += c[i]
        printf "%-10s %-12s %10.3f %12.3f %12s\n", g, sd, median(a, nw), median(b, nu),
               nc ? sprintf("%.3f", median(d, nc)) : "n/a"
    }
}
