--TEST--
Operations against the local test service return the C API's JSON text
--SKIPIF--
<?php if (!getenv('ZUD_TEST_PORT')) die('skip no test service'); ?>
--FILE--
<?php
$host = getenv('ZUD_TEST_HOST');
$port = (int) getenv('ZUD_TEST_PORT');
$cert = getenv('ZUD_TEST_CERT');
$params = '{"srs": "EPSG:2056", "credentials": {"kiv_user": "u", "kiv_groups": ["g"]}}';
$count = '[null, ["u", [], null]]';

$c = new zud_adevoded_client($host, $port, $cert);
echo $c->list_boreholes($params), "\n";
var_dump($c->get_borehole_count($count));

// Methods without parameters ignore extra arguments and still call the service.
echo $c->get_log_overview('extra', 2), "\n";
echo $c->get_lithology_textures(null), "\n";

// null arguments behave as omitted ones; the port is cut to 16 bits.
$d = new zud_adevoded_client($host, $port + 65536, $cert, null);
echo $d->get_borehole_count($count), "\n";

try {
    $c->list_boreholes('{"srs": "x"}');
} catch (Exception $e) {
    echo $e->getMessage(), "\n";
}
try {
    $c->list_boreholes("{\"srs\": \"\xff\"}");
} catch (Exception $e) {
    echo $e->getMessage(), "\n";
}

// A repeated constructor call replaces the client; a failed one leaves none.
$c->__construct($host, $port, $cert);
echo $c->get_borehole_count($count), "\n";
try {
    $c->__construct($host, $port, $cert, 'no json');
} catch (Exception $e) {
    echo $e->getMessage(), "\n";
}
try {
    $c->get_borehole_count($count);
} catch (Exception $e) {
    echo $e->getMessage(), "\n";
}
?>
--EXPECT--
{"B7":{"id":"B7","northing":2.0,"easting":0.1,"elevation":0.0,"srs":"","total_length":1e-6},"a10":{"id":"a10","northing":0.0,"easting":0.0,"elevation":0.0,"srs":"café\ttab","total_length":0.0},"b":{"id":"b","northing":1.5,"easting":2.0,"elevation":-3.25,"srs":"EPSG:2056","total_length":10.0}}
string(20) "18446744073709551615"
[{"name":"GR","description":"Gamma ray","unit":"API","min":5.0,"max":148.5}]
{"sand":{"color":"#f2d16b","content":null}}
18446744073709551615
{"kind":"InvalidArgument","message":"params has an unexpected JSON format"}
{"kind":"InvalidArgument","message":"params contains invalid UTF-8"}
18446744073709551615
{"kind":"InvalidArgument","message":"proxy has an unexpected JSON format"}
{"kind":"InvalidArgument","message":"client is a nullptr"}
