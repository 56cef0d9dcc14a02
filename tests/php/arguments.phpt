--TEST--
Wrong argument counts and types raise the engine's own errors
--FILE--
<?php
function attempt(callable $f) {
    try {
        $f();
        echo "no error\n";
    } catch (Throwable $e) {
        echo get_class($e), ': ', $e->getMessage(), "\n";
    }
}
attempt(fn() => new zud_adevoded_client('localhost'));
attempt(fn() => new zud_adevoded_client('localhost', 1, null, null, 5));
attempt(fn() => new zud_adevoded_client([], 1));
attempt(fn() => new zud_adevoded_client('localhost', []));
attempt(fn() => new zud_adevoded_client('localhost', 'x'));
attempt(fn() => new zud_adevoded_client('localhost', 1, []));
attempt(fn() => new zud_adevoded_client('localhost', 1, null, new stdClass));

$c = (new ReflectionClass('zud_adevoded_client'))->newInstanceWithoutConstructor();
attempt(fn() => $c->list_boreholes());
attempt(fn() => $c->list_boreholes('{}', '{}'));
attempt(fn() => $c->list_boreholes([]));
attempt(fn() => $c->get_borehole_count());
attempt(fn() => $c->get_borehole_count(null));
attempt(fn() => clone $c);
?>
--EXPECTF--
ArgumentCountError: zud_adevoded_client::__construct() expects at least 2 arguments, 1 given
ArgumentCountError: zud_adevoded_client::__construct() expects at most 4 arguments, 5 given
TypeError: zud_adevoded_client::__construct(): Argument #1 ($host) must be of type string, array given
TypeError: zud_adevoded_client::__construct(): Argument #2 ($port) must be of type int, array given
TypeError: zud_adevoded_client::__construct(): Argument #2 ($port) must be of type int, string given
TypeError: zud_adevoded_client::__construct(): Argument #3 ($cert_file) must be of type ?string, array given
TypeError: zud_adevoded_client::__construct(): Argument #4 ($proxy) must be of type ?string, stdClass given
ArgumentCountError: zud_adevoded_client::list_boreholes() expects exactly 1 argument, 0 given
ArgumentCountError: zud_adevoded_client::list_boreholes() expects exactly 1 argument, 2 given
TypeError: zud_adevoded_client::list_boreholes(): Argument #1 ($json_params) must be of type string, array given
ArgumentCountError: zud_adevoded_client::get_borehole_count() expects exactly 1 argument, 0 given

Deprecated: zud_adevoded_client::get_borehole_count(): Passing null to parameter #1 ($json_params) of type string is deprecated in %s on line %d
Exception: {"kind":"InvalidArgument","message":"client is a nullptr"}
Error: Trying to clone an uncloneable object of class zud_adevoded_client
