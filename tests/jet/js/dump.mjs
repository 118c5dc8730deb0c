// Prints every user table of a Jet file as JSON, read by mdb-reader: a second, stricter
// reader of what our writer makes. Usage: node dump.mjs FILE [PASSWORD]
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const [file, password] = process.argv.slice(2);
const reader = new MDBReader(readFileSync(file), { password });

const encode = (value) => {
    if (value instanceof Date) return { date: value.toISOString() };
    if (Buffer.isBuffer(value)) return { bytes: value.toString("hex") };
    if (typeof value === "bigint") return { bigint: value.toString() };
    if (Object.is(value, -0)) return { negativeZero: true }; // JSON would print 0
    return value;
};

const dump = {
    password: reader.getPassword(),
    creationDate: reader.getCreationDate()?.toISOString() ?? null,
    systemTables: reader.getTableNames({ normalTables: false, systemTables: true }),
    tables: reader.getTableNames().map((name) => {
        const table = reader.getTable(name);
        return {
            name,
            rowCount: table.rowCount,
            columns: table.getColumns().map((c) => ({ name: c.name, type: c.type, size: c.size })),
            rows: table.getData().map((row) => table.getColumnNames().map((c) => encode(row[c]))),
        };
    }),
};
process.stdout.write(JSON.stringify(dump));
