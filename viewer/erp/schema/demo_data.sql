-- Sample companies, series, accounts and VAT-register entries for the demo (works on SQLite and
-- PostgreSQL). They match the demo's two invoices: FAC-0042 of ROJO MARIA (NIF 00000000T) to
-- company 1, entry 3, and FAC-0050 of ACME (CIF X0000000X) to company 2, entry 1.
INSERT INTO tblEmpresas (IdNumero, Codigo, NombreCial) VALUES (1, '001', 'Comercial Ejemplo S.L.');
INSERT INTO tblEmpresas (IdNumero, Codigo, NombreCial) VALUES (2, '002', 'Distribuciones Prueba S.A.');

INSERT INTO tbcSeriesNumeracion (IdNumero, IdEmpresa, Codigo) VALUES (1, 1, 'A');
INSERT INTO tbcSeriesNumeracion (IdNumero, IdEmpresa, Codigo) VALUES (2, 1, 'B');
INSERT INTO tbcSeriesNumeracion (IdNumero, IdEmpresa, Codigo) VALUES (3, 2, 'A');

INSERT INTO tbcCuentas (IdEmpresa, IdNumero, Codigo) VALUES (1, 1, '40000001');
INSERT INTO tbcCuentas (IdEmpresa, IdNumero, Codigo) VALUES (1, 2, '40000002');
INSERT INTO tbcCuentas (IdEmpresa, IdNumero, Codigo) VALUES (1, 3, '40000003');
INSERT INTO tbcCuentas (IdEmpresa, IdNumero, Codigo) VALUES (2, 1, '40000001');

INSERT INTO tbcRegistrosIVA (IdEmpresa, IdNumero, Codigo, Nombre, NIF, Documento, Fecha, TotalFra, Cuenta, IdSerie, Libro)
  VALUES (1, 1, '2026/0001', 'Suministros Norte S.L.', 'B00000000', 'F-1001', '2026-01-15', 1210.00, 1, 1, 0);
INSERT INTO tbcRegistrosIVA (IdEmpresa, IdNumero, Codigo, Nombre, NIF, Documento, Fecha, TotalFra, Cuenta, IdSerie, Libro)
  VALUES (1, 2, '2026/0002', 'Papelería Central S.A.', 'A00000000', '2026-77', '2026-02-03', 96.80, 2, 1, 0);
INSERT INTO tbcRegistrosIVA (IdEmpresa, IdNumero, Codigo, Nombre, NIF, Documento, Fecha, TotalFra, Cuenta, IdSerie, Libro)
  VALUES (1, 3, '2026/0003', 'ROJO MARIA', '00000000T', 'FAC-0042', '2026-03-10', 242.00, 3, 1, 0);
INSERT INTO tbcRegistrosIVA (IdEmpresa, IdNumero, Codigo, Nombre, NIF, Documento, Fecha, TotalFra, Cuenta, IdSerie, Libro)
  VALUES (1, 4, '2026/0004', 'Suministros Norte S.L.', 'B00000000', 'F-1077', '2026-03-28', 605.00, 1, 2, 0);
INSERT INTO tbcRegistrosIVA (IdEmpresa, IdNumero, Codigo, Nombre, NIF, Documento, Fecha, TotalFra, Cuenta, IdSerie, Libro)
  VALUES (1, 5, '2026/0005', 'Suministros Norte S.L.', 'B00000000', 'F-1078', '2026-03-29', 121.00, 1, 1, 1);
INSERT INTO tbcRegistrosIVA (IdEmpresa, IdNumero, Codigo, Nombre, NIF, Documento, Fecha, TotalFra, Cuenta, IdSerie, Libro)
  VALUES (2, 1, '2026/0001', 'ACME Suministros Técnicos S.A.', 'X0000000X', 'FAC-0050', '2026-04-02', 363.00, 1, 3, 0);
