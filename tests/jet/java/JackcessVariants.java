// Writes Jet files with Jackcess, shaped as Access leaves them, and beside each one
// what Jackcess reads back from it (NAME.expected): the oracle for our reader.
// Usage: java JackcessVariants OUTDIR
import com.healthmarketscience.jackcess.*;

import java.io.File;
import java.io.PrintWriter;
import java.math.BigDecimal;
import java.nio.charset.StandardCharsets;
import java.time.LocalDateTime;
import java.util.*;

public class JackcessVariants {
    public static void main(String[] args) throws Exception {
        File dir = new File(args[0]);
        dir.mkdirs();
        for (Database.FileFormat f : new Database.FileFormat[] {Database.FileFormat.V2000, Database.FileFormat.V2003,
                 Database.FileFormat.V2007, Database.FileFormat.V2010, Database.FileFormat.V2016}) {
            String ext = f == Database.FileFormat.V2000 || f == Database.FileFormat.V2003 ? ".mdb" : ".accdb";
            String tag = f.name().toLowerCase();
            types(new File(dir, "types-" + tag + ext), f);
            edited(new File(dir, "edited-" + tag + ext), f);
        }
        manyPages(new File(dir, "many-pages-v2003.mdb"));
        for (File file : dir.listFiles())
            if (file.getName().endsWith(".mdb") || file.getName().endsWith(".accdb"))
                dump(file, new File(dir, file.getName() + ".expected"));
    }

    static Database create(File file, Database.FileFormat format) throws Exception {
        file.delete();
        Database db = new DatabaseBuilder(file).setFileFormat(format).create();
        db.setDateTimeType(DateTimeType.LOCAL_DATE_TIME);
        return db;
    }

    static String repeat(String s, int n) { return String.join("", Collections.nCopies(n, s)); }

    // Every type Jackcess writes for the format, with edge values and nulls.
    static void types(File file, Database.FileFormat format) throws Exception {
        try (Database db = create(file, format)) {
            TableBuilder tb = new TableBuilder("Kinds")
                .addColumn(new ColumnBuilder("id", DataType.LONG))
                .addColumn(new ColumnBuilder("flag", DataType.BOOLEAN))
                .addColumn(new ColumnBuilder("small", DataType.BYTE))
                .addColumn(new ColumnBuilder("int16", DataType.INT))
                .addColumn(new ColumnBuilder("money", DataType.MONEY))
                .addColumn(new ColumnBuilder("single", DataType.FLOAT))
                .addColumn(new ColumnBuilder("dbl", DataType.DOUBLE))
                .addColumn(new ColumnBuilder("stamp", DataType.SHORT_DATE_TIME))
                .addColumn(new ColumnBuilder("bin", DataType.BINARY).setLength(16))
                .addColumn(new ColumnBuilder("txt", DataType.TEXT).setLengthInUnits(100))
                .addColumn(new ColumnBuilder("packed", DataType.TEXT).setLengthInUnits(255).setCompressedUnicode(true))
                .addColumn(new ColumnBuilder("ole", DataType.OLE))
                .addColumn(new ColumnBuilder("note", DataType.MEMO))
                .addColumn(new ColumnBuilder("guid", DataType.GUID))
                .addColumn(new ColumnBuilder("num0", DataType.NUMERIC).setPrecision(18).setScale(0))
                .addColumn(new ColumnBuilder("num4", DataType.NUMERIC).setPrecision(18).setScale(4));
            boolean big = format == Database.FileFormat.V2016;
            if (big)
                tb.addColumn(new ColumnBuilder("large", DataType.BIG_INT));
            Table t = tb.toTable(db);
            byte[] ole = new byte[9000];
            for (int i = 0; i < ole.length; ++i)
                ole[i] = (byte) (i * 7);
            List<Object[]> rows = new ArrayList<>();
            rows.add(new Object[] {1, true, (byte) 255, (short) -32768, new BigDecimal("922337203685477.5807"), 3.25f,
                -1.5e300, LocalDateTime.of(2010, 10, 22, 8, 30, 15), new byte[] {0, 1, 2, (byte) 255}, "Zeitung 日报 \uD83D\uDCF0",
                "plain ascii that compresses", ole, repeat("long memo ", 1500), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}",
                new BigDecimal("1"), new BigDecimal("12345.6789"), 9007199254740993L});
            rows.add(new Object[] {2, false, (byte) 0, (short) 0, new BigDecimal("-0.0001"), -0.0f, 0.1,
                LocalDateTime.of(1899, 12, 30, 0, 0, 0), new byte[0], "", "mixed Ünïcode and ascii", new byte[] {42},
                "short memo", "{00000000-0000-0000-0000-000000000000}", new BigDecimal("-999999999999999999"),
                new BigDecimal("-0.0001"), Long.MIN_VALUE});
            rows.add(new Object[] {3, false, null, null, null, null, null, null, null, null, null, null, null, null,
                null, null, null});
            for (Object[] r : rows)
                t.addRow(big ? r : Arrays.copyOf(r, r.length - 1));
        }
    }

    // A filled table edited as Access users do: rows deleted, rows grown past their page
    // (moved, with a pointer left in their place), columns added after the rows.
    static void edited(File file, Database.FileFormat format) throws Exception {
        try (Database db = create(file, format)) {
            Table t = new TableBuilder("Sons")
                .addColumn(new ColumnBuilder("id", DataType.LONG))
                .addColumn(new ColumnBuilder("sonname", DataType.TEXT).setLengthInUnits(255))
                .addColumn(new ColumnBuilder("sonurl", DataType.TEXT).setLengthInUnits(255))
                .toTable(db);
            for (int i = 0; i < 400; ++i)
                t.addRow(i, "son " + i, "http://s/" + i);
            for (Row r : t) {
                int id = (Integer) r.get("id");
                if (id % 7 == 3)
                    t.deleteRow(r);
                else if (id % 5 == 1) {
                    r.put("sonurl", "http://grown.example/" + id + "/" + repeat("x", 200));
                    r.put("sonname", "son " + id + " " + repeat("y", 200));
                    t.updateRow(r);
                }
            }
            new ColumnBuilder("added", DataType.LONG).addToTable(t);
            new ColumnBuilder("remark", DataType.TEXT).setLengthInUnits(50).addToTable(t);
            new ColumnBuilder("ok", DataType.BOOLEAN).addToTable(t);
            for (int i = 400; i < 405; ++i)
                t.addRow(i, "late son " + i, "http://late/" + i, i * 10, "added later", true);
        }
    }

    // More pages than an inline usage map covers: the map is kept on pages of its own.
    static void manyPages(File file) throws Exception {
        try (Database db = create(file, Database.FileFormat.V2003)) {
            Table t = new TableBuilder("Wide")
                .addColumn(new ColumnBuilder("id", DataType.LONG))
                .addColumn(new ColumnBuilder("body", DataType.TEXT).setLengthInUnits(255))
                .addColumn(new ColumnBuilder("more", DataType.TEXT).setLengthInUnits(255))
                .toTable(db);
            for (int i = 0; i < 6000; ++i)
                t.addRow(i, repeat("b", 250) + i, repeat("m", 250));
        }
    }

    static String escape(String s) {
        return s.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r");
    }

    static String hex(byte[] b) {
        StringBuilder sb = new StringBuilder();
        for (byte x : b)
            sb.append(String.format("%02x", x & 0xff));
        return sb.toString();
    }

    // One value as the test prints ours: exact, and the same in both languages.
    static String canonical(Column c, Object v) {
        if (v == null)
            return "\\N";
        switch (c.getType()) {
        case BYTE: return String.valueOf(Byte.toUnsignedInt((Byte) v));
        case FLOAT: return String.format("f:%08x", Float.floatToRawIntBits((Float) v));
        case DOUBLE: return String.format("d:%016x", Double.doubleToRawLongBits((Double) v));
        case MONEY: return ((BigDecimal) v).setScale(4).toPlainString();
        case NUMERIC: return ((BigDecimal) v).setScale(c.getScale()).toPlainString();
        case BINARY: case OLE: return hex((byte[]) v);
        case SHORT_DATE_TIME: return v.toString();
        case COMPLEX_TYPE: return String.valueOf(((com.healthmarketscience.jackcess.complex.ComplexValueForeignKey) v).get());
        default: return escape(v.toString());
        }
    }

    static void dump(File file, File out) throws Exception {
        try (Database db = new DatabaseBuilder(file).setReadOnly(true).open();
             PrintWriter w = new PrintWriter(out, StandardCharsets.UTF_8)) {
            db.setDateTimeType(DateTimeType.LOCAL_DATE_TIME);
            for (String name : db.getTableNames()) {
                Table t = db.getTable(name);
                StringBuilder head = new StringBuilder("table\t" + escape(name));
                for (Column c : t.getColumns())
                    head.append('\t').append(escape(c.getName()));
                w.print(head.append('\n'));
                for (Row r : t) {
                    StringBuilder line = new StringBuilder();
                    for (Column c : t.getColumns())
                        line.append(line.length() == 0 ? "" : "\t").append(canonical(c, r.get(c.getName())));
                    w.print(line.append('\n'));
                }
            }
        }
    }
}
