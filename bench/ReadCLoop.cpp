// The baseline of the read figures: a plain loop over isc_dsql_fetch that
// turns every column of every row into text the way the access layer's
// fields give it (decimal integers, scaled numbers by their digits without
// trailing fraction zeros, "yyyy-MM-dd HH:mm:ss[.zzz]", NULL as an empty
// text), kept as UTF-8 in buffers reused from row to row.
//
//   bench_read_c_loop --root SERVER_FOLDER --db FILE [--table read|wide|long] [--dump ROWS]
//
// Reports seconds (prepare to last row), rows, and raw_mib: the bytes of the
// values themselves (a fixed-size value its size, a VARYING text its actual
// bytes, a NULL only its 2-byte indicator), the yardstick of the cached
// record store. It does no lookup by name and keeps the texts in UTF-8: the
// floor of the read figures.

#include "BenchCommon.h"

#include <ibase.h>

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Check(const ISC_STATUS* AStatus)
{
    if (AStatus[0] == 1 && AStatus[1] != 0) {
        char buf[512];
        const ISC_STATUS* p = AStatus;
        std::string msg;
        while (fb_interpret(buf, sizeof buf, &p) > 0)
            msg += std::string(buf) + "\n";
        throw std::runtime_error(msg);
    }
}

const long long kPow10[] = {1LL, 10LL, 100LL, 1000LL, 10000LL, 100000LL, 1000000LL, 10000000LL, 100000000LL,
                            1000000000LL};

// A scaled integer as text: digits, and the fraction without trailing zeros.
void ScaledText(long long AValue, int AScale, std::string& AOut)
{
    char buf[48];
    if (AScale >= 0) {
        auto r = std::to_chars(buf, buf + sizeof buf, AValue);
        AOut.assign(buf, r.ptr);
        AOut.append(static_cast<size_t>(AScale), '0');
        return;
    }
    const int decimals = -AScale;
    if (decimals > 9)
        throw std::runtime_error("scale not read by this loop");
    const bool negative = AValue < 0;
    unsigned long long mag = negative ? 0ULL - static_cast<unsigned long long>(AValue)
                                      : static_cast<unsigned long long>(AValue);
    const unsigned long long div = static_cast<unsigned long long>(kPow10[decimals]);
    unsigned long long whole = mag / div;
    unsigned long long frac = mag % div;
    char* p = buf;
    if (negative)
        *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, whole).ptr;
    if (frac != 0) {
        int digits = decimals;
        while (frac % 10 == 0) {
            frac /= 10;
            --digits;
        }
        *p++ = '.';
        for (int i = digits - 1; i >= 0; --i) {
            p[i] = static_cast<char>('0' + frac % 10);
            frac /= 10;
        }
        p += digits;
    }
    AOut.assign(buf, p);
}

char* Digits(char* AOut, int AValue, int ACount)
{
    for (int i = ACount - 1; i >= 0; --i) {
        AOut[i] = static_cast<char>('0' + AValue % 10);
        AValue /= 10;
    }
    return AOut + ACount;
}

void TimestampText(const ISC_TIMESTAMP& AValue, std::string& AOut)
{
    tm t;
    isc_decode_timestamp(const_cast<ISC_TIMESTAMP*>(&AValue), &t);
    const int msec = static_cast<int>(AValue.timestamp_time % 10000) / 10;
    char buf[32];
    char* p = buf;
    int year = t.tm_year + 1900;
    if (year < 0) {
        *p++ = '-';
        year = -year;
    }
    p = Digits(p, year, year > 9999 ? 5 : 4);
    *p++ = '-';
    p = Digits(p, t.tm_mon + 1, 2);
    *p++ = '-';
    p = Digits(p, t.tm_mday, 2);
    *p++ = ' ';
    p = Digits(p, t.tm_hour, 2);
    *p++ = ':';
    p = Digits(p, t.tm_min, 2);
    *p++ = ':';
    p = Digits(p, t.tm_sec, 2);
    if (msec) {
        *p++ = '.';
        p = Digits(p, msec, 3);
    }
    AOut.assign(buf, p);
}

// One column of the fetched row as text; returns the bytes of its value
// (those of its indicator for NULL).
size_t ColumnText(const XSQLVAR& AVar, std::string& AOut)
{
    if ((AVar.sqltype & 1) && *AVar.sqlind < 0) {
        AOut.clear();
        return sizeof(short);
    }
    const char* data = AVar.sqldata;
    switch (AVar.sqltype & ~1) {
    case SQL_VARYING: {
        unsigned short len;
        std::memcpy(&len, data, sizeof len);
        AOut.assign(data + 2, len);
        return len;
    }
    case SQL_TEXT: {
        size_t len = static_cast<size_t>(AVar.sqllen);
        while (len > 0 && data[len - 1] == ' ')
            --len;
        AOut.assign(data, len);
        return static_cast<size_t>(AVar.sqllen);
    }
    case SQL_SHORT: {
        short v;
        std::memcpy(&v, data, sizeof v);
        ScaledText(v, AVar.sqlscale, AOut);
        return sizeof v;
    }
    case SQL_LONG: {
        ISC_LONG v;
        std::memcpy(&v, data, sizeof v);
        ScaledText(v, AVar.sqlscale, AOut);
        return sizeof v;
    }
    case SQL_INT64: {
        ISC_INT64 v;
        std::memcpy(&v, data, sizeof v);
        ScaledText(v, AVar.sqlscale, AOut);
        return sizeof v;
    }
    case SQL_TIMESTAMP: {
        ISC_TIMESTAMP v;
        std::memcpy(&v, data, sizeof v);
        TimestampText(v, AOut);
        return sizeof v;
    }
    default:
        throw std::runtime_error("column type not read by this loop");
    }
}

}  // namespace

int main(int argc, char** argv)
try {
    const zunbench::TArgs args(argc, argv);
    const zunbench::TServer server(args.Required("root"));
    const std::string dsn = server.Dsn(args.Required("db"));
    const long dump = args.Number("dump", 0);
    const std::string statement = zunbench::ReadStatement(args.Get("table", "read"));

    std::vector<char> dpb{isc_dpb_version1};
    auto add = [&](char ATag, const std::string& AValue) {
        dpb.push_back(ATag);
        dpb.push_back(static_cast<char>(AValue.size()));
        dpb.insert(dpb.end(), AValue.begin(), AValue.end());
    };
    add(isc_dpb_user_name, "SYSDBA");
    add(isc_dpb_password, server.Password);
    add(isc_dpb_lc_ctype, "UTF8");
    ISC_STATUS_ARRAY st;
    isc_db_handle db = 0;
    isc_attach_database(st, 0, dsn.c_str(), &db, static_cast<short>(dpb.size()), dpb.data());
    Check(st);

    const double t0 = zunbench::Now();
    isc_tr_handle tr = 0;
    isc_start_transaction(st, &tr, 1, &db, 0, nullptr);
    Check(st);
    isc_stmt_handle stmt = 0;
    isc_dsql_allocate_statement(st, &db, &stmt);
    Check(st);
    std::vector<char> sqldaBuf(XSQLDA_LENGTH(1));
    auto* sqlda = reinterpret_cast<XSQLDA*>(sqldaBuf.data());
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = 1;
    isc_dsql_prepare(st, &tr, &stmt, 0, statement.c_str(), SQL_DIALECT_V6, sqlda);
    Check(st);
    if (sqlda->sqld > sqlda->sqln) {
        const short n = sqlda->sqld;
        sqldaBuf.assign(XSQLDA_LENGTH(n), 0);
        sqlda = reinterpret_cast<XSQLDA*>(sqldaBuf.data());
        sqlda->version = SQLDA_VERSION1;
        sqlda->sqln = n;
        isc_dsql_describe(st, &stmt, SQL_DIALECT_V6, sqlda);
        Check(st);
    }
    const int columns = sqlda->sqld;
    std::vector<std::vector<char>> data(static_cast<size_t>(columns));
    std::vector<short> nulls(static_cast<size_t>(columns));
    for (int i = 0; i < columns; ++i) {
        XSQLVAR& v = sqlda->sqlvar[i];
        data[static_cast<size_t>(i)].resize(static_cast<size_t>(v.sqllen) + sizeof(short));
        v.sqldata = data[static_cast<size_t>(i)].data();
        v.sqlind = &nulls[static_cast<size_t>(i)];
    }
    isc_dsql_execute(st, &tr, &stmt, SQL_DIALECT_V6, nullptr);
    Check(st);

    std::vector<std::string> text(static_cast<size_t>(columns));
    long rows = 0;
    size_t raw = 0;
    size_t checksum = 0;
    ISC_STATUS fetch;
    while ((fetch = isc_dsql_fetch(st, &stmt, SQL_DIALECT_V6, sqlda)) == 0) {
        for (int i = 0; i < columns; ++i) {
            raw += ColumnText(sqlda->sqlvar[i], text[static_cast<size_t>(i)]);
            checksum += text[static_cast<size_t>(i)].size();
        }
        if (rows < dump) {
            for (int i = 0; i < columns; ++i)
                std::printf("%s%s", i ? "|" : "", text[static_cast<size_t>(i)].c_str());
            std::printf("\n");
        }
        ++rows;
    }
    if (fetch != 100)
        Check(st);
    isc_dsql_free_statement(st, &stmt, DSQL_drop);
    Check(st);
    isc_commit_transaction(st, &tr);
    Check(st);
    const double t1 = zunbench::Now();
    isc_detach_database(st, &db);

    if (dump == 0) {
        zunbench::Report("seconds", t1 - t0);
        zunbench::Report("rows", rows);
        zunbench::Report("raw_mib", double(raw) / (1024.0 * 1024.0));
        zunbench::Report("text_chars", static_cast<long>(checksum));
    }
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_read_c_loop: %s\n", e.what());
    return 1;
}
